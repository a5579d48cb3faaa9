#pragma once
// The outcome of one path in a check or fmt run, and the decoded text it was built from.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/source_text.h"
#include "lint/diagnostic.h"
#include "lint/read_issue.h"
#include "project/project.h"

namespace oxle::runner {

enum class ReadStatus : std::uint8_t {
    Read = 0,        // read and linted, also when the bytes were not valid UTF-8
    Unreadable = 1,  // a file or other path that could not be read
    Directory = 2,   // a directory that could not be read; not counted as a checked file
};

// Why a job could not finish its file. The reports show `message` after "{path}:1:1: ", and the
// run fails once every file is reported.
struct FileFailure {
    enum class Kind : std::uint8_t {
        NotAnalysed,  // an internal fault: no findings
        NotWritten,   // the new text was not written back: the file is as it was, or as another
                      // program left it
    };
    Kind kind = Kind::NotAnalysed;
    std::string message;

    bool operator==(const FileFailure&) const = default;
};

struct FileResult {
    std::string path;                          // as shown to users
    std::vector<lint::Diagnostic> diagnostics;  // left after the fix loop
    std::vector<lint::Diagnostic> found;        // before any fix
    std::vector<lint::Diagnostic> fixed;        // applied, in order of application
    std::string output;                         // resulting text, without the byte-order mark (a
                                                // check keeps it only for reports that read it)
    std::optional<std::string> diff;            // present only when `changed`
    std::uint64_t fixes_applied = 0;
    bool had_bom = false;
    bool changed = false;
    ReadStatus read_status = ReadStatus::Read;
    // Why the job could not finish the file. When the new text was not written back, the result
    // describes the file as it was read: nothing fixed, every finding remaining.
    std::optional<FileFailure> failure;
    // The shown form of each path its findings name, worked out by the job that made the result
    // (it asks the file system), so that the reports, on one thread, need not.
    std::vector<std::pair<std::string, std::string>> finding_paths;
};

// Input bytes as text: the mark removed, invalid UTF-8 replaced (and reported by `issue`).
struct DecodedSource {
    std::string text;
    std::optional<lint::ReadIssue> issue;  // only ever InvalidUtf8 here
    bool had_bom = false;
};

// A decoded text's parse, which holds the text, and what decoding found.
struct ParsedSource {
    project::SharedParse parse;
    std::optional<lint::ReadIssue> issue;  // only ever InvalidUtf8 here
    bool had_bom = false;
    // The file as it was read; its new text replaces it only while it is still that file.
    std::optional<FileIdentity> identity = std::nullopt;
};

// Where process_file gets its text.
struct FileSource {
    // The run's parse of the job path when its cache holds one, else the file read and decoded.
    struct ReadFile {};
    // Text already read and decoded (standard input); never written back.
    struct Decoded {
        DecodedSource decoded;
    };
    // A root Makefile whose project the runner already built from `source`; released with it.
    struct Analysed {
        ParsedSource source;
        project::Project project;
    };

    std::variant<ReadFile, Decoded, Analysed> kind;
};

}  // namespace oxle::runner
