#pragma once
// The outcome of one path in a check or fmt run, and the decoded text it was built from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "lint/diagnostic.h"
#include "lint/read_issue.h"
#include "project/project.h"

namespace oxle::runner {

enum class ReadStatus : std::uint8_t {
    Read = 0,        // read and linted, also when the bytes were not valid UTF-8
    Unreadable = 1,  // a file or other path that could not be read
    Directory = 2,   // a directory that could not be read; not counted as a checked file
};

struct FileResult {
    std::string path;                          // as shown to users
    std::vector<lint::Diagnostic> diagnostics;  // left after the fix loop
    std::vector<lint::Diagnostic> found;        // before any fix
    std::vector<lint::Diagnostic> fixed;        // applied, in order of application
    std::string output;                         // resulting text, without the byte-order mark
    std::optional<std::string> diff;            // present only when `changed`
    std::uint64_t fixes_applied = 0;
    bool had_bom = false;
    bool changed = false;
    ReadStatus read_status = ReadStatus::Read;
    // Why the fixed or formatted text could not be written back; the result then describes the
    // file as it still is on disk: nothing fixed, every finding remaining.
    std::optional<Error> write_error;
};

// The UTF-8 byte-order mark, which the text of a result never holds.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Input bytes as text: the mark removed, invalid UTF-8 replaced (and reported by `issue`).
struct DecodedSource {
    std::string text;
    std::optional<lint::ReadIssue> issue;  // only ever InvalidUtf8 here
    bool had_bom = false;
};

// Where process_file gets its text.
struct FileSource {
    // Read the whole file at the job path and decode it.
    struct ReadFile {};
    // Text already read and decoded (standard input); never written back.
    struct Decoded {
        DecodedSource decoded;
    };
    // A root Makefile whose project the runner already built; released with the source.
    struct Analysed {
        DecodedSource decoded;
        project::Project project;
    };

    std::variant<ReadFile, Decoded, Analysed> kind;
};

}  // namespace oxle::runner
