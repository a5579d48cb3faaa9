// `init` through the built binary, and the guarded replacement of pyproject.toml.

#include "cli/init_command.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_process.h"
#include "support/scratch_dir.h"

namespace {

using oxle::testing::ProcessResult;
using oxle::testing::run_oxle_in;
using oxle::testing::ScratchDir;

// The starter configuration `init` is expected to write as a file of its own; kPyStarter holds the
// same settings with every table name under tool.oxle, which is what lands in a pyproject.toml.
constexpr std::string_view kStarter = "[global]\nrespect-gitignore = true\n\n[MK101]\nline-length = 120\n";
constexpr std::string_view kPyStarter =
    "[tool.oxle.global]\nrespect-gitignore = true\n\n[tool.oxle.MK101]\nline-length = 120\n";

// Turns the string_view constants into std::string so they can be concatenated with other text and
// stored in the Files maps of the cases.
std::string str(std::string_view text) { return std::string(text); }

// Reads the whole file as bytes, so CRLF line ends and invalid UTF-8 survive the comparison; a
// file that cannot be opened gives an empty string.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Every entry of the directory tree (hidden ones included) with the contents of each file.
std::map<std::string, std::string> tree(const std::string& root) {
    // A std::map, so two trees compare equal whatever order the directory iterator visited the
    // entries in.
    std::map<std::string, std::string> out;
    // With default options the iterator does not descend into linked directories, and a root that
    // does not exist throws instead of giving an empty tree.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string relative = std::filesystem::relative(entry.path(), root).string();
        // The link test comes first because is_regular_file follows links: a link to a file would
        // otherwise show its target's text, and a dangling link would show as "<dir>".
        out[relative] = entry.is_symlink() ? "-> " + std::filesystem::read_symlink(entry.path()).string()
                        : entry.is_regular_file() ? read_text(entry.path().string())
                                                  : "<dir>";
    }
    return out;
}

// Each case runs the built binary in a fresh scratch directory and compares exit status, both
// streams and the entire tree afterwards.
TEST(InitCommand, CasesOfFilesAndArguments) {
    using Files = std::map<std::string, std::string>;
    struct Case {
        std::string name;
        Files before;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
        // The whole tree rather than one file, so a stray temporary file, an extra directory or a
        // file written where none was expected shows up as a difference.
        Files after;  // the whole tree afterwards
    };
    // A minimal pyproject without any tool table, used where the starter is appended or where an
    // existing file must be refused.
    const std::string project = "[project]\nname = \"x\"\n";
    // In "existing device" the target lies outside the scratch directory and already exists, so it
    // is refused and the tree stays empty; "pyproject appended" expects one blank line between the
    // old text and the starter; "pyproject inline crlf" expects the settings merged into the
    // existing inline tool table with the CRLF and the rest of the file kept.
    const Case cases[] = {
        {"new file", {}, {"init"}, 0, "Created .oxle.toml\n", "", {{".oxle.toml", str(kStarter)}}},
        {"existing file untouched", {{".oxle.toml", "# mine\n"}}, {"init"}, 2, "",
         "oxle failed: Configuration file already exists: .oxle.toml\n", {{".oxle.toml", "# mine\n"}}},
        {"output path", {{"cfg/keep", ""}}, {"init", "-o", "cfg/oxle.toml"}, 0, "Created cfg/oxle.toml\n", "",
         {{"cfg", "<dir>"}, {"cfg/keep", ""}, {"cfg/oxle.toml", str(kStarter)}}},
        {"missing directory", {}, {"init", "--output", "sub/x.toml"}, 2, "",
         "oxle failed: Failed to create configuration: sub/x.toml: No such file or directory (os error 2)\n", {}},
        {"existing device", {}, {"init", "-o", "/dev/full"}, 2, "",
         "oxle failed: Configuration file already exists: /dev/full\n", {}},
        {"output named pyproject.toml", {}, {"init", "-o", "pyproject.toml"}, 0, "Created pyproject.toml\n", "",
         {{"pyproject.toml", str(kPyStarter)}}},
        {"output pyproject.toml exists", {{"pyproject.toml", project}}, {"init", "-o", "pyproject.toml"}, 2, "",
         "oxle failed: Configuration file already exists: pyproject.toml\n", {{"pyproject.toml", project}}},
        {"pyproject created", {}, {"init", "--pyproject"}, 0, "Created pyproject.toml\n", "",
         {{"pyproject.toml", str(kPyStarter)}}},
        {"pyproject empty", {{"pyproject.toml", ""}}, {"init", "--pyproject"}, 0,
         "Added [tool.oxle] to pyproject.toml\n", "", {{"pyproject.toml", str(kPyStarter)}}},
        {"pyproject appended", {{"pyproject.toml", project}}, {"init", "--pyproject"}, 0,
         "Added [tool.oxle] to pyproject.toml\n", "", {{"pyproject.toml", project + "\n" + str(kPyStarter)}}},
        {"pyproject inline crlf", {{"pyproject.toml", "tool = { black = { line-length = 88 } }\r\nname = 1"}},
         {"init", "--pyproject"}, 0, "Added [tool.oxle] to pyproject.toml\n", "",
         {{"pyproject.toml", "tool = { black = { line-length = 88 } , oxle = { global = { respect-gitignore = true }, "
                             "MK101 = { line-length = 120 } } }\r\nname = 1"}}},
        {"pyproject tool not a table", {{"pyproject.toml", "tool = \"x\"\n"}}, {"init", "--pyproject"}, 2, "",
         "oxle failed: tool must be a TOML table\n", {{"pyproject.toml", "tool = \"x\"\n"}}},
        {"pyproject already configured", {{"pyproject.toml", "[tool.oxle.global]\n"}}, {"init", "--pyproject"}, 2, "",
         "oxle failed: [tool.oxle] already exists in pyproject.toml\n", {{"pyproject.toml", "[tool.oxle.global]\n"}}},
        {"pyproject not UTF-8", {{"pyproject.toml", "a = \"\xff\"\n"}}, {"init", "--pyproject"}, 2, "",
         "oxle failed: Failed to read pyproject.toml: stream did not contain valid UTF-8\n",
         {{"pyproject.toml", "a = \"\xff\"\n"}}},
        {"pyproject a directory", {{"pyproject.toml/x", ""}}, {"init", "--pyproject"}, 2, "",
         "oxle failed: Failed to read pyproject.toml: Is a directory (os error 21)\n",
         {{"pyproject.toml", "<dir>"}, {"pyproject.toml/x", ""}}},
        // --pyproject ignores --output's default, and the configuration options are not read.
        {"configuration options ignored", {}, {"--config", "a.toml", "--no-config", "init"}, 0, "Created .oxle.toml\n",
         "", {{".oxle.toml", str(kStarter)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new directory per case, so files from one case cannot satisfy or spoil the next.
        ScratchDir dir;
        // A path with a slash puts its first component in as a directory, which the "pyproject a
        // directory" and "output path" cases rely on.
        for (const auto& [path, text] : c.before) dir.write(path, text);
        // Paths in the arguments are relative to the scratch directory, which is why messages name
        // files like .oxle.toml without a directory.
        ProcessResult run = run_oxle_in(dir.path(), c.args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(tree(dir.path()), c.after);
    }
}

// Only the start of the error is fixed; the text after the line number may vary with the TOML
// parser's wording.
TEST(InitCommand, InvalidPyprojectIsLeftAlone) {
    ScratchDir dir;
    dir.write("pyproject.toml", "name = \n");
    ProcessResult run = run_oxle_in(dir.path(), {"init", "--pyproject"});
    EXPECT_EQ(run.status, 2);
    // rfind with a starting position of 0 can only match at the very beginning, so this is a
    // prefix test.
    EXPECT_EQ(run.err.rfind("oxle failed: Invalid TOML in pyproject.toml: TOML syntax error at line 1", 0), 0u) << run.err;
    EXPECT_EQ(read_text(dir / "pyproject.toml"), "name = \n");
}

// The link stays a link; the file it points to is replaced and keeps its permission bits.
TEST(InitCommand, PyprojectBehindASymbolicLink) {
    ScratchDir dir;
    dir.write("real/pyproject.toml", "[project]\n");
    // A mode is set on purpose so the test can check that the replacement carries it over.
    ASSERT_EQ(::chmod((dir / "real/pyproject.toml").c_str(), 0640), 0);
    // The link is relative and points into real/, so following it from the scratch directory
    // reaches the file set up above.
    dir.symlink("real/pyproject.toml", "pyproject.toml");
    ProcessResult run = run_oxle_in(dir.path(), {"init", "--pyproject"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "pyproject.toml"));
    // The starter goes into the link's target, separated from the old text by a blank line.
    EXPECT_EQ(read_text(dir / "real/pyproject.toml"), "[project]\n\n" + str(kPyStarter));
    struct stat info {};
    ASSERT_EQ(::stat((dir / "real/pyproject.toml").c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits of st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(tree(dir / "real").size(), 1u);  // no temporary file left
}

// The expected EEXIST (os error 17) shows the file is created exclusively, refusing an existing
// link instead of following it; the absent elsewhere directory shows nothing was made at the
// target.
TEST(InitCommand, DanglingLinkCountsAsMissingAndIsNotFollowed) {
    ScratchDir dir;
    dir.symlink("elsewhere/pyproject.toml", "pyproject.toml");
    ProcessResult run = run_oxle_in(dir.path(), {"init", "--pyproject"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "oxle failed: Failed to create configuration: pyproject.toml: File exists (os error 17)\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

// Runs oxle in `dir` where no file may grow past zero bytes, as on a full disk; SIGXFSZ is
// ignored so that the write fails instead of ending the process.
ProcessResult oxle_without_file_space(const std::string& dir, std::vector<std::string> args) {
    // "sh" becomes $0 and the remaining words become "$@"; exec keeps the same process, so the
    // zero file-size limit and the ignored signal carry into env and then into oxle, and env -C
    // runs it inside dir.
    std::vector<std::string> argv{"sh", "-c", "ulimit -f 0 && trap '' XFSZ && exec \"$@\"", "sh",
                                  "env", "-C", dir, OXLE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return oxle::testing::run_process(argv);
}

// Each way of making a new file must fail on its first write and remove what it created, so the
// tree stays empty.
TEST(InitCommand, FailedWriteOfANewFileLeavesNothingBehind) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"init"}, {"init", "-o", "pyproject.toml"}, {"init", "--pyproject"}}) {
        // The last argument differs in each of the three runs, so it labels the failing one.
        SCOPED_TRACE(args.back());
        ScratchDir dir;
        ProcessResult run = oxle_without_file_space(dir.path(), args);
        // Only the bare `init` writes .oxle.toml; both other command lines aim at pyproject.toml.
        const std::string name = args.size() == 1 ? ".oxle.toml" : "pyproject.toml";
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "oxle failed: Failed to create configuration: " + name + ": File too large (os error 27)\n");
        EXPECT_TRUE(tree(dir.path()).empty());
    }
}

// Rewriting goes through a temporary file, so the failure is reported for that file and the
// original bytes stay in place with no temporary left beside them.
TEST(InitCommand, FailedRewriteOfPyprojectKeepsTheOriginal) {
    ScratchDir dir;
    dir.write("pyproject.toml", "[project]\n");
    ProcessResult run = oxle_without_file_space(dir.path(), {"init", "--pyproject"});
    EXPECT_EQ(run.status, 2);
    // Unlike the creation messages, this one carries the full path built from the scratch
    // directory.
    EXPECT_EQ(run.err, "oxle failed: Failed to write temporary file for " + (dir / "pyproject.toml") +
                           ": File too large (os error 27)\n");
    EXPECT_EQ(tree(dir.path()), (std::map<std::string, std::string>{{"pyproject.toml", "[project]\n"}}));
}

// A file system that is really full, where the system lets the test mount one.
class FullTmpfs {
public:
    explicit FullTmpfs(std::string path) : path_(std::move(path)) {
        // A 16 KiB size keeps filling quick; without the needed privilege mount fails and the test
        // skips instead of failing.
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=16k") == 0;
    }
    ~FullTmpfs() {
        // A lazy detach lets the unmount succeed even if something still holds the mount open;
        // nothing is unmounted when the mount failed.
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    // Copying is deleted so no two objects try to unmount the same path.
    FullTmpfs(const FullTmpfs&) = delete;
    FullTmpfs& operator=(const FullTmpfs&) = delete;

    bool mounted() const { return mounted_; }

    // Writes a filler file until the file system has no space left.
    void fill() const {
        // 1024 blocks of 512 bytes come to 512 KiB, far beyond 16 KiB, so the loop ends once the
        // stream fails on a full device; flushing each block makes that failure show inside the
        // loop rather than when the stream closes.
        std::ofstream filler(path_ + "/filler", std::ios::binary);
        const std::string block(512, 'x');
        for (int i = 0; i < 1024 && filler; ++i) filler.write(block.data(), block.size()).flush();
    }

private:
    std::string path_;
    bool mounted_ = false;
};

TEST(InitCommand, FullDiskLeavesNoFileAndKeepsPyproject) {
    ScratchDir dir;
    const std::string disk = dir.mkdir("disk");
    FullTmpfs tmpfs(disk);
    if (!tmpfs.mounted()) GTEST_SKIP() << "mounting a tmpfs is not permitted here";
    { std::ofstream(disk + "/pyproject.toml", std::ios::binary) << "[project]\n"; }
    tmpfs.fill();
    // The snapshot includes the filler, so the later comparison also catches any change to it.
    const auto before = tree(disk);

    ProcessResult created = run_oxle_in(disk, {"init"});
    EXPECT_EQ(created.status, 2);
    EXPECT_EQ(created.err,
              "oxle failed: Failed to create configuration: .oxle.toml: No space left on device (os error 28)\n");
    ProcessResult added = run_oxle_in(disk, {"init", "--pyproject"});
    EXPECT_EQ(added.status, 2);
    EXPECT_EQ(added.err, "oxle failed: Failed to write temporary file for " + disk +
                             "/pyproject.toml: No space left on device (os error 28)\n");
    // Neither failed run may leave a partial .oxle.toml, a temporary file or a changed pyproject.
    EXPECT_EQ(tree(disk), before);
}

// replace_pyproject_if_unchanged writes the new text only if the file still holds the text it was
// given as expected, and otherwise returns an error and leaves the file alone.
TEST(ReplacePyprojectIfUnchanged, AnEditMadeMeanwhileIsKept) {
    ScratchDir dir;
    const std::string path = dir.write("pyproject.toml", "[project]\nname = \"edited\"\n");
    // The expected text differs from what is on disk, standing for an edit made between reading
    // the file and writing it.
    auto refused = oxle::cli::replace_pyproject_if_unchanged(path, "[project]\n", "[project]\n\n[tool.oxle]\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "pyproject.toml changed while preparing configuration; retry");
    EXPECT_EQ(read_text(path), "[project]\nname = \"edited\"\n");

    // Once the expected text matches the current content, the replacement goes through.
    auto replaced = oxle::cli::replace_pyproject_if_unchanged(path, "[project]\nname = \"edited\"\n", "new\n");
    ASSERT_TRUE(replaced) << replaced.error().to_string();
    EXPECT_EQ(read_text(path), "new\n");
}

}  // namespace
