/*
 * Looks up the parse result by argument id and turns each entry into a record field. A Filler
 * reader that hits a problem records it through fail and still returns a neutral value (false, an
 * empty string or index 0), so the caller keeps reading fields and finish reports the first error.
 */
#include "cli/matches.h"

namespace oxle::cli {

Error missing_argument_error(std::string_view id) {
    return Error::format("the following required argument was not provided: {}", id);
}

const ArgMatch* Matches::find(std::string_view id) const {
    auto found = args.find(id);
    return found == args.end() ? nullptr : &found->second;
}

void Filler::fail(Error error) {
    // Later failures are dropped, so the error reported belongs to the earliest field that failed.
    if (!error_) error_ = std::move(error);
}

bool Filler::flag(std::string_view id) {
    const ArgMatch* match = matches_.find(id);
    if (match == nullptr) {
        fail(missing_argument_error(id));
        return false;
    }
    return match->given;
}

std::optional<std::string> Filler::optional_value(std::string_view id) {
    const ArgMatch* match = matches_.find(id);
    // An entry that has no values is treated like a missing id.
    if (match == nullptr || match->values.empty()) return std::nullopt;
    return match->values.front();
}

std::string Filler::required_value(std::string_view id) {
    if (auto value = optional_value(id)) return std::move(*value);
    fail(missing_argument_error(id));
    return {};
}

std::vector<std::string> Filler::values(std::string_view id) {
    const ArgMatch* match = matches_.find(id);
    return match == nullptr ? std::vector<std::string>{} : match->values;
}

std::size_t Filler::word_index(std::string_view id, const ValueList& list) {
    std::string text = required_value(id);
    if (auto index = find_word(list, text)) return *index;
    fail(Error::format("invalid value '{}' for '{}'", text, id));
    // Index 0 keeps the enumerator cast in word valid, and the stored error makes finish fail
    // anyway.
    return 0;
}

std::optional<bool> Filler::optional_boolean(std::string_view id) {
    auto value = optional_value(id);
    if (!value) return std::nullopt;
    if (value->empty()) return true;
    // Relies on kBooleanList holding "true" at index 0. "false" gives index 1 and so returns
    // false.
    return word_index(id, kBooleanList) == 0;
}

}  // namespace oxle::cli
