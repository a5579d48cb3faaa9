#include "runner/atomic_write.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>

#include "base/paths.h"
#include "base/system_error.h"
#include "base/write_all.h"

namespace oxle::runner {

namespace {

constexpr std::size_t kMaxNameTries = 65536;
constexpr std::size_t kReseedBeforeTry = 4;  // 1-based
constexpr std::string_view kNameAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

Error os_error(int error_number) { return Error(os_error_text(error_number)); }

// Eight bytes from the kernel's entropy source, or none when it cannot give them.
std::optional<std::uint64_t> entropy_seed() {
    std::uint64_t seed = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&seed);
    std::size_t got = 0;
    while (got < sizeof seed) {
        ssize_t n = ::getrandom(bytes + got, sizeof seed - got, 0);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    return seed;
}

// Each thread keeps one generator, seeded once from the entropy source (or, failing that, from
// std::random_device), from which every call seeds its own.
std::uint64_t per_call_seed() {
    thread_local std::mt19937_64 thread_generator(entropy_seed().value_or(std::random_device{}()));
    return thread_generator();
}

class TempNames {
public:
    TempNames() : generator_(per_call_seed()) {}

    std::string next(std::string_view directory, std::size_t try_number) {
        if (try_number == kReseedBeforeTry) {
            if (auto seed = entropy_seed()) generator_.seed(*seed);
        }
        std::uniform_int_distribution<std::size_t> pick(0, kNameAlphabet.size() - 1);
        std::string name = ".tmp";
        for (int i = 0; i < 6; ++i) name.push_back(kNameAlphabet[pick(generator_)]);
        return join_path(directory, name);
    }

private:
    std::mt19937_64 generator_;
};

Result<std::string> temp_directory(std::string_view target) {
    std::string directory = parent_path(target).value_or("");
    if (directory.empty() || !is_absolute_path(directory)) {
        auto current = current_dir();
        if (!current) return std::unexpected(std::move(current.error()));
        directory = join_path(*current, directory.empty() ? "." : directory);
    }
    return directory;
}

struct TempFile {
    std::string path;
    int fd = -1;
};

// A new file of mode 0600 under a random name in the directory; a name taken is drawn again.
Result<TempFile> create_temp_file(std::string_view directory) {
    TempNames names;
    for (std::size_t try_number = 1; try_number <= kMaxNameTries; ++try_number) {
        std::string path = names.next(directory, try_number);
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return TempFile{std::move(path), fd};
        if (errno != EEXIST) return std::unexpected(std::move(os_error(errno)).context("{}", path));
    }
    return std::unexpected(Error("too many temporary files exist").context("{}", directory));
}

// Retries a call that the system interrupted; returns 0 or the errno of the failure.
template <class Call>
int retrying(Call call) {
    while (call() != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

// The target's owner and group where the process may set them (root may; others only their own
// groups), so that a run as root does not take users' files; then the permission bits, set after
// the owner because a change of owner may clear set-user-ID and set-group-ID bits.
int copy_owner_and_mode(int fd, const struct stat& target) {
    if (::fchown(fd, target.st_uid, target.st_gid) != 0 && errno != EPERM) return errno;
    return retrying([&] { return ::fchmod(fd, target.st_mode & 07777); });
}

// The strongest flush there is: where the system has one that also empties the disk's cache,
// that one, else fsync.
int sync_to_disk(int fd) {
#ifdef F_FULLFSYNC
    if (retrying([&] { return ::fcntl(fd, F_FULLFSYNC) == -1 ? -1 : 0; }) == 0) return 0;
#endif
    return retrying([&] { return ::fsync(fd); });
}

// The steps of both replacements; with `read_as`, the target must still be that file when the
// temporary file is ready.
std::expected<Replacement, Error> replace_file(std::string_view target, std::string_view contents,
                                               const FileIdentity* read_as) {
    const std::string target_path(target);
    auto changed_since_read = [&] { return read_as != nullptr && file_identity(target_path) != *read_as; };
    // Once before anything is written (a file removed since counts as changed), and once more
    // right before the rename: the write and the sync of a big file take long enough for an
    // editor to save it meanwhile.
    if (changed_since_read()) return Replacement::TargetChanged;
    struct stat target_stat {};
    if (::stat(target_path.c_str(), &target_stat) != 0) {
        return std::unexpected(std::move(os_error(errno)).context("Failed to inspect file: {}", target));
    }
    // The rename needs write permission on the directory only, so without this a file its owner
    // made read-only would be replaced all the same; refuse it as an editor does.
    if (::faccessat(AT_FDCWD, target_path.c_str(), W_OK, AT_EACCESS) != 0) {
        return std::unexpected(std::move(os_error(errno)).context("Failed to atomically replace file: {}", target));
    }
    Result<std::string> directory = temp_directory(target);
    Result<TempFile> temp = directory ? create_temp_file(*directory) : std::unexpected(std::move(directory.error()));
    if (!temp) {
        return std::unexpected(std::move(temp.error()).context("Failed to create temporary file beside {}", target));
    }

    auto discard_temp = [&] {
        ::close(temp->fd);
        ::unlink(temp->path.c_str());
    };
    auto fail = [&](int error_number, std::string_view what) -> std::expected<Replacement, Error> {
        discard_temp();
        return std::unexpected(std::move(os_error(error_number)).context("{}{}", what, target));
    };
    if (int e = write_all(temp->fd, contents)) return fail(e, "Failed to write temporary file for ");
    if (int e = copy_owner_and_mode(temp->fd, target_stat)) return fail(e, "Failed to preserve permissions for ");
    if (int e = sync_to_disk(temp->fd)) return fail(e, "Failed to sync temporary file for ");
    if (changed_since_read()) {
        discard_temp();
        return Replacement::TargetChanged;
    }
    if (::rename(temp->path.c_str(), target_path.c_str()) != 0) {
        return fail(errno, "Failed to atomically replace file: ");
    }
    ::close(temp->fd);
    return Replacement::Replaced;
}

}  // namespace

std::expected<void, Error> write_file_atomically(std::string_view target, std::string_view contents) {
    auto replaced = replace_file(target, contents, nullptr);
    if (!replaced) return std::unexpected(std::move(replaced.error()));
    return {};
}

std::expected<Replacement, Error> replace_file_if_unchanged(std::string_view target, std::string_view contents,
                                                            const FileIdentity& read_as) {
    return replace_file(target, contents, &read_as);
}

}  // namespace oxle::runner
