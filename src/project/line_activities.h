#pragma once
// Logical lines of a project's files and the activity the evaluation found for each: one byte
// per line of a file, indexed by the line's number, where a map would spend a node per line.
// Read-only once built, so any thread may read it.

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

namespace oxle::project {

// Ordered False < Unknown < True.
enum class TriState : std::uint8_t { False = 0, Unknown = 1, True = 2 };

constexpr TriState tri_and(TriState a, TriState b) { return a < b ? a : b; }
constexpr TriState tri_or(TriState a, TriState b) { return a < b ? b : a; }
constexpr TriState tri_not(TriState a) {
    return a == TriState::True ? TriState::False : a == TriState::False ? TriState::True : TriState::Unknown;
}

// A logical line of a project file: the file's index and the line's start line.
struct FileLine {
    std::size_t file = 0;
    std::size_t line = 1;

    auto operator<=>(const FileLine&) const = default;
};

class LineActivities {
public:
    // The activity recorded for the line, or null. The pointer stays valid until the next change.
    const TriState* find(FileLine at) const {
        if (at.file >= files_.size() || at.line >= files_[at.file].size()) return nullptr;
        const TriState& activity = files_[at.file][at.line];
        return activity == kAbsent ? nullptr : &activity;
    }

    // Records the line's activity, replacing any recorded before.
    void assign(FileLine at, TriState activity) {
        TriState& slot = slot_at(at);
        if (slot == kAbsent) ++size_;
        slot = activity;
    }

    // Records the line's activity, joined with any recorded before: a file walked at several
    // inclusions is as active as its most active visit.
    void merge(FileLine at, TriState activity) {
        TriState& slot = slot_at(at);
        if (slot == kAbsent) {
            ++size_;
            slot = activity;
        } else {
            slot = tri_or(slot, activity);
        }
    }

    // Makes room for lines 1 to `last_line` of `file` at once.
    void reserve(std::size_t file, std::size_t last_line) {
        if (file >= files_.size()) files_.resize(file + 1);
        if (files_[file].size() <= last_line) files_[file].resize(last_line + 1, kAbsent);
    }

    // How many lines have an activity.
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // The recorded lines in (file, line) order, as (FileLine, TriState) pairs.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = std::pair<FileLine, TriState>;
        using difference_type = std::ptrdiff_t;
        using reference = value_type;
        using pointer = void;

        const_iterator() = default;

        value_type operator*() const { return {FileLine{file_, line_}, owner_->files_[file_][line_]}; }
        const_iterator& operator++() {
            ++line_;
            settle();
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return file_ == other.file_ && line_ == other.line_; }

    private:
        friend class LineActivities;
        const_iterator(const LineActivities* owner, std::size_t file, std::size_t line)
            : owner_(owner), file_(file), line_(line) {
            settle();
        }
        // Moves to the first recorded line at or after the current place, or to the end.
        void settle() {
            const auto& files = owner_->files_;
            for (; file_ < files.size(); ++file_, line_ = 0) {
                for (; line_ < files[file_].size(); ++line_) {
                    if (files[file_][line_] != kAbsent) return;
                }
            }
            line_ = 0;
        }

        const LineActivities* owner_ = nullptr;
        std::size_t file_ = 0;
        std::size_t line_ = 0;
    };

    const_iterator begin() const { return {this, 0, 0}; }
    const_iterator end() const { return {this, files_.size(), 0}; }

    bool operator==(const LineActivities& other) const {
        return size_ == other.size_ && std::equal(begin(), end(), other.begin(), other.end());
    }

private:
    // A line without an activity: a value no TriState takes.
    static constexpr TriState kAbsent = static_cast<TriState>(3);

    TriState& slot_at(FileLine at) {
        if (at.file >= files_.size() || at.line >= files_[at.file].size()) reserve(at.file, at.line);
        return files_[at.file][at.line];
    }

    std::vector<std::vector<TriState>> files_;  // per file, indexed by line number
    std::size_t size_ = 0;
};

}  // namespace oxle::project
