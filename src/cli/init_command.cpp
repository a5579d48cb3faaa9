#include "cli/init_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/file_bytes.h"
#include "base/paths.h"
#include "base/stdout_writer.h"
#include "base/system_error.h"
#include "base/utf8.h"
#include "base/write_all.h"
#include "cli/starter_config.h"
#include "runner/atomic_write.h"

namespace oxle::cli {
namespace {

// Messages name the file as the user knows it, wherever it resolves to.
constexpr std::string_view kPyproject = "pyproject.toml";

Error os_error(int error_number) { return Error(os_error_text(error_number)); }

int sync_to_disk(int fd) {
    while (::fsync(fd) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// Removes the file this process created at `path`, unless something else has taken the name since
// (`created` is its identity, null when it could not be read).
void remove_created_file(const std::string& path, const struct stat* created) {
    struct stat now {};
    const bool ours = created == nullptr || (::lstat(path.c_str(), &now) == 0 && now.st_dev == created->st_dev &&
                                             now.st_ino == created->st_ino);
    if (ours) ::unlink(path.c_str());
}

// Creates `path` (nothing may exist there, not even a dangling link) holding `text`, synced to
// disk, so that a full disk reports its error here rather than on some later flush.
Result<void> write_new_file(const std::string& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return std::unexpected(os_error(errno));
    struct stat created {};
    const bool identified = ::fstat(fd, &created) == 0;
    int error = write_all(fd, text);
    if (error == 0) error = sync_to_disk(fd);
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) {
        remove_created_file(path, identified ? &created : nullptr);
        return std::unexpected(os_error(error));
    }
    return {};
}

Result<std::string> canonical_path(std::string_view path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(std::string(path).c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(os_error(errno));
    return std::string(resolved.get());
}

// The whole file as UTF-8 text. FIFOs and devices are refused unopened, so nothing waits on them.
Result<std::string> read_utf8_file(std::string_view path) {
    if (path_kind(path) == PathKind::Other && path_exists(path)) return std::unexpected(Error("Not a regular file"));
    auto bytes = read_whole_file(path);
    if (!bytes) return std::unexpected(os_error(bytes.error()));
    if (utf8::first_invalid_byte(*bytes)) return std::unexpected(Error("stream did not contain valid UTF-8"));
    return std::move(*bytes);
}

Result<void> add_to_pyproject() {
    if (!path_exists(kPyproject)) return create_config_file(kPyproject);
    auto canonical = canonical_path(kPyproject);
    if (!canonical) return std::unexpected(std::move(canonical.error()).context("Failed to resolve {}", kPyproject));
    auto existing = read_utf8_file(*canonical);
    if (!existing) return std::unexpected(std::move(existing.error()).context("Failed to read {}", kPyproject));
    auto candidate = add_starter_to_pyproject(*existing);
    if (!candidate) return std::unexpected(std::move(candidate.error()));
    if (auto replaced = replace_pyproject_if_unchanged(*canonical, *existing, *candidate); !replaced) return replaced;
    return write_stdout(fmt::format("Added [tool.oxle] to {}\n", kPyproject));
}

}  // namespace

Result<void> replace_pyproject_if_unchanged(const std::string& path, std::string_view expected,
                                            std::string_view replacement) {
    auto now = read_utf8_file(path);
    if (!now) return std::unexpected(std::move(now.error()));
    if (*now != expected) return std::unexpected(Error::format("{} changed while preparing configuration; retry", kPyproject));
    return runner::write_file_atomically(path, replacement);
}

Result<void> create_config_file(std::string_view path) {
    if (path_exists(path)) return std::unexpected(Error::format("Configuration file already exists: {}", path));
    if (auto written = write_new_file(std::string(path), starter_config_text(starter_table_prefix(path))); !written) {
        return std::unexpected(std::move(written.error()).context("Failed to create configuration: {}", path));
    }
    return write_stdout(fmt::format("Created {}\n", path));
}

Result<int> run_init_command(const Init& init) {
    Result<void> done = init.pyproject ? add_to_pyproject() : create_config_file(init.output);
    if (!done) return std::unexpected(std::move(done.error()));
    return 0;
}

}  // namespace oxle::cli
