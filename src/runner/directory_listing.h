#pragma once
// Directory listings for the discovery walk, and a prefetcher that lists the directories the
// walk is about to enter on threads of its own: listing is mostly waiting on the system, and a
// tree of thousands of directories would otherwise wait for each one in turn.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runner/ignore_matcher.h"

namespace oxle::runner {

// A directory's entries, hidden ones aside, in the system's order, and which ignore files it
// holds. `error_number` is set when the directory could not be opened (no entries) or when
// reading it failed part way (the entries read before the failure are kept).
struct Listing {
    struct Entry {
        std::string name;
        unsigned char type;  // the entry's d_type
    };
    std::vector<Entry> entries;
    ListedIgnoreFiles ignore_files{false, false, false};
    bool opened = false;
    int error_number = 0;
};

Listing list_directory(const std::string& path);

// Lists requested directories ahead of the walk, on up to `threads` threads started on the first
// request. The most recent request is served first, as a depth-first walk takes the directory it
// pushed last. A listing the walk asks for before a thread has started on it is made by the
// walk itself.
class ListingPrefetcher {
public:
    explicit ListingPrefetcher(std::size_t threads);
    ListingPrefetcher(const ListingPrefetcher&) = delete;
    ListingPrefetcher& operator=(const ListingPrefetcher&) = delete;
    ~ListingPrefetcher();

    void request(const std::string& path);
    // The listing of `path`: the prefetched one (waiting for a thread still reading it), else one
    // made now.
    Listing take(const std::string& path);

private:
    enum class State { Queued, Reading, Done };
    struct Slot {
        State state = State::Queued;
        Listing listing;
    };
    void serve();

    std::size_t thread_limit_;
    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable listing_done_;
    std::vector<std::string> queue_;  // requests, most recent last
    std::unordered_map<std::string, Slot> slots_;
    bool stopping_ = false;
    std::vector<std::jthread> threads_;
};

}  // namespace oxle::runner
