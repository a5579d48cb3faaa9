#pragma once
// The parse result of one command, keyed by argument id, and the reader that
// fills the records from it field by field.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "cli/value_lists.h"

namespace oxle::cli {

struct ArgMatch {
    bool given = false;               // written on the command line (a default is not)
    std::vector<std::string> values;  // defaults included
};

struct Matches {
    std::map<std::string, ArgMatch, std::less<>> args;
    std::string subcommand_name;
    std::shared_ptr<const Matches> subcommand;

    const ArgMatch* find(std::string_view id) const;
};

// Reads fields in record order and keeps the first failure, so that a record
// is filled with straight-line code and checked once at the end.
class Filler {
public:
    explicit Filler(const Matches& matches) : matches_(matches) {}

    // A flag: false unless given; missing from the result is a failure.
    bool flag(std::string_view id);
    // An optional single value.
    std::optional<std::string> optional_value(std::string_view id);
    // A value that is required or has a default; missing is a failure.
    std::string required_value(std::string_view id);
    // Every value in command-line order; empty when none.
    std::vector<std::string> values(std::string_view id);
    // A required or defaulted value-list word as its enumerator.
    template <class E>
    E word(std::string_view id, const ValueList& list) {
        return static_cast<E>(word_index(id, list));
    }
    // An optional boolean: absent, or "true" / "false"; a value that is present
    // but empty means true (an option given without its optional value).
    std::optional<bool> optional_boolean(std::string_view id);

    void fail(Error error);
    template <class T>
    Result<T> finish(T record) {
        if (error_) return std::unexpected(std::move(*error_));
        return record;
    }

private:
    std::size_t word_index(std::string_view id, const ValueList& list);

    const Matches& matches_;
    std::optional<Error> error_;
};

Error missing_argument_error(std::string_view id);

}  // namespace oxle::cli
