/*
 * Lists directories with readdir, keeping visible names and only noting the hidden ignore-related
 * ones, and prefetches listings on background threads. request queues each path once and starts
 * threads up to the limit. Each thread takes the most recent request, marks it Reading, lists it
 * with the lock released, then marks it Done. take waits for a slot already Reading or Done; when
 * the slot is missing or still Queued it removes it and lists on the caller's thread. One mutex
 * guards the queue, the slots and the stop flag.
 */
#include "runner/directory_listing.h"

#include <dirent.h>

#include <cerrno>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

namespace oxle::runner {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

void note_hidden_entry(Listing& listing, std::string_view name) {
    if (name == ".ignore") listing.ignore_files.ignore = true;
    else if (name == ".gitignore") listing.ignore_files.gitignore = true;
    else if (name == ".git") listing.ignore_files.git = true;
}

}  // namespace

Listing list_directory(const std::string& path) {
    Listing listing;
    std::unique_ptr<DIR, DirCloser> dir(::opendir(path.c_str()));
    if (!dir) {
        listing.error_number = errno;
        return listing;
    }
    listing.opened = true;
    for (;;) {
        // readdir returns null both at the end and on failure; only a reset errno tells a failed
        // read apart from the end.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            listing.error_number = errno;
            return listing;
        }
        std::string_view name = entry->d_name;
        // Every name starting with '.', including "." and "..", stays out of the entries.
        if (name.starts_with('.')) note_hidden_entry(listing, name);
        else listing.entries.push_back({std::string(name), entry->d_type});
    }
}

ListingPrefetcher::ListingPrefetcher(std::size_t threads) : thread_limit_(threads) {}

ListingPrefetcher::~ListingPrefetcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Threads wake, see the stop flag and return even with requests still queued; clearing the
    // jthreads then joins them.
    work_ready_.notify_all();
    threads_.clear();  // joins
}

void ListingPrefetcher::request(const std::string& path) {
    {
        std::lock_guard lock(mutex_);
        // A path that already has a slot is neither queued nor counted again.
        if (!slots_.try_emplace(path).second) return;
        queue_.push_back(path);
        if (threads_.size() < thread_limit_) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                // Capping the limit at the current count stops further start attempts; paths no
                // thread takes are listed by take itself.
                thread_limit_ = threads_.size();  // the walk lists what no thread takes
            }
        }
    }
    work_ready_.notify_one();
}

Listing ListingPrefetcher::take(const std::string& path) {
    std::unique_lock lock(mutex_);
    auto slot = slots_.find(path);
    if (slot == slots_.end() || slot->second.state == State::Queued) {
        // Removing the Queued slot makes a thread that later pops this path skip it.
        if (slot != slots_.end()) slots_.erase(slot);  // a thread that pops it finds no slot
        lock.unlock();
        return list_directory(path);
    }
    listing_done_.wait(lock, [&] {
        // The slot is looked up again on each wakeup because insertions by request can rehash the
        // map and invalidate the old iterator.
        slot = slots_.find(path);
        return slot->second.state == State::Done;
    });
    Listing listing = std::move(slot->second.listing);
    slots_.erase(slot);
    return listing;
}

void ListingPrefetcher::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        // Taking the back serves the newest request first.
        std::string path = std::move(queue_.back());
        queue_.pop_back();
        auto slot = slots_.find(path);
        if (slot == slots_.end() || slot->second.state != State::Queued) continue;
        slot->second.state = State::Reading;
        lock.unlock();
        Listing listing = list_directory(path);
        lock.lock();
        // Slots are only erased once Done or while Queued, so this one is still there.
        slot = slots_.find(path);
        slot->second.listing = std::move(listing);
        slot->second.state = State::Done;
        listing_done_.notify_all();
    }
}

}  // namespace oxle::runner
