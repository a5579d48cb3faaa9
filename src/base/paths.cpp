/*
 * Splits POSIX paths into components and uses them to join, cut prefixes, compare and order paths,
 * and resolves paths against the file system with getcwd, stat and realpath. path_components and
 * PathComponentCursor apply the same component rules, so same_path, strip_path_prefix and
 * compare_paths agree on which spellings are equal. Resolution runs realpath on the part of a path
 * that exists and normalises the missing rest lexically. The display functions then cut a base
 * directory and a leading "." off the result and replace invalid UTF-8.
 */
#include "base/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "base/system_error.h"
#include "base/utf8.h"

namespace oxle {
namespace {

// The root, "." and ".." are components but not names.
bool is_name(std::string_view component) {
    return component != "/" && component != "." && component != "..";
}

// Rebuilds a path from components, one "/" between them.
std::string from_components(const std::vector<PathComponent>& components, std::size_t first) {
    std::string out;
    for (std::size_t i = first; i < components.size(); ++i) {
        std::string_view text = components[i].text;
        // The root component already ends in "/", so "/" then "a" gives "/a", not "//a".
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(text);
    }
    return out;
}

// A path with a NUL byte cannot be handed to the system: it would name a different file.
Result<std::string> c_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return std::unexpected(system_error(EINVAL));
    return std::string(path);
}

Result<std::string> raw_current_dir() {
    // getcwd fails with ERANGE while the buffer is too short, so the buffer doubles from PATH_MAX
    // until the directory fits; any other errno is returned.
    std::string buffer(PATH_MAX, '\0');
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::unexpected(system_error(errno));
        buffer.resize(buffer.size() * 2);
    }
    // getcwd writes a NUL-terminated string into a larger buffer; cutting at the first NUL leaves
    // only the directory.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

bool stat_succeeds(std::string_view path, struct stat& info) {
    auto c = c_path(path);
    return c && ::stat(c->c_str(), &info) == 0;
}

}  // namespace

bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::vector<PathComponent> path_components(std::string_view path) {
    std::vector<PathComponent> components;
    std::size_t i = 0;
    if (is_absolute_path(path)) {
        components.push_back({path.substr(0, 1), 0});
    }
    // For an absolute path the root is already first, so no "." counts as first: "/./a" gives "/",
    // "a", while "./a/./b" gives ".", "a", "b".
    bool first = components.empty();
    while (i < path.size()) {
        while (i < path.size() && path[i] == '/') ++i;
        if (i == path.size()) break;
        std::size_t end = path.find('/', i);
        if (end == std::string_view::npos) end = path.size();
        std::string_view text = path.substr(i, end - i);
        if (text != "." || first) components.push_back({text, i});
        first = false;
        i = end;
    }
    return components;
}

std::string join_path(std::string_view base, std::string_view path) {
    if (is_absolute_path(path) || base.empty()) return std::string(path);
    std::string out(base);
    // base is not empty here, so back() is defined; no slash is added when base already ends in
    // one.
    if (out.back() != '/') out.push_back('/');
    out.append(path);
    return out;
}

std::optional<std::string> parent_path(std::string_view path) {
    auto components = path_components(path);
    if (components.empty() || components.back().text == "/") return std::nullopt;
    if (components.size() == 1) return std::string();
    const PathComponent& previous = components[components.size() - 2];
    // The parent runs to the end of the previous component's text as written: "a//b/" gives "a",
    // and "/a" gives "/".
    return std::string(path.substr(0, previous.offset + previous.text.size()));
}

std::optional<std::string_view> file_name(std::string_view path) {
    auto components = path_components(path);
    if (components.empty() || !is_name(components.back().text)) return std::nullopt;
    return components.back().text;
}

std::optional<std::string> strip_path_prefix(std::string_view path, std::string_view prefix) {
    auto whole = path_components(path);
    auto head = path_components(prefix);
    // Matching is by component text, so "/a/b/c" less "/a//" is "b/c", "/ab" does not start with
    // "/a", and a path equal to the prefix leaves the empty string.
    if (head.size() > whole.size()) return std::nullopt;
    for (std::size_t i = 0; i < head.size(); ++i) {
        if (head[i].text != whole[i].text) return std::nullopt;
    }
    return from_components(whole, head.size());
}

std::string_view strip_dot_slash(std::string_view name) {
    while (name.size() >= 2 && name.starts_with("./")) {
        name.remove_prefix(2);
        while (name.starts_with('/')) name.remove_prefix(1);
    }
    return name;
}

namespace {

std::strong_ordering compare_components(std::string_view a, std::string_view b) {
    PathComponentCursor left(a);
    PathComponentCursor right(b);
    while (true) {
        auto l = left.next();
        auto r = right.next();
        // A path that runs out of components first sorts first (false <=> true is less); both
        // running out is equal.
        if (!l || !r) return l.has_value() <=> r.has_value();
        if (int c = l->compare(*r); c != 0) return c <=> 0;
    }
}

std::size_t common_prefix_length(std::string_view a, std::string_view b) {
    const std::size_t length = std::min(a.size(), b.size());
    std::size_t i = 0;
    // On a little-endian machine the byte at the lowest address is the least significant, so the
    // lowest set bit of x ^ y lies in the first differing byte: a difference at byte 3 sets a bit
    // from 24 to 31, and 24 / 8 is 3.
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= length; i += 8) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
        }
    }
    while (i < length && a[i] == b[i]) ++i;
    return i;
}

// Whether the rest of a path after a separator names another component.
bool names_component(std::string_view rest) {
    PathComponentCursor cursor(rest);
    while (auto component = cursor.next()) {
        if (*component != "/" && *component != ".") return true;
    }
    return false;
}

// Below every byte value, so a path that has ended sorts before any byte at the same place.
constexpr int kEnd = -1;

int byte_at(std::string_view text, std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : kEnd;
}

// The order of two paths decided at their first differing byte, where that is sure. Components
// that separators drop inside the common prefix are dropped from both paths alike; only the
// bytes at the difference can end a component, start one or drop a "." component.
std::optional<std::strong_ordering> compare_at_first_difference(std::string_view a, std::string_view b) {
    const std::size_t i = common_prefix_length(a, b);
    const int x = byte_at(a, i);
    const int y = byte_at(b, i);
    if (x == kEnd && y == kEnd) return std::strong_ordering::equal;
    if (i == 0) return x <=> y;  // the first component, "/" included, compares by its bytes
    const std::string_view prefix = a.substr(0, i);
    // After "/." the "." may be a dropped component or the start of a name such as ".git", so the
    // bytes cannot decide.
    if (prefix.size() >= 2 && prefix.ends_with("/.")) return std::nullopt;
    if (prefix.ends_with('/')) {
        // A "/" here may be an extra separator and a "." a dropped component in one path only, so
        // the component walk decides.
        if (x == '/' || y == '/' || x == '.' || y == '.') return std::nullopt;
        return x <=> y;  // a component begins at i in each path, or one path ends
    }
    // Inside a component: a path whose component ends at i sorts first, unless the other ends too.
    if (x == '/' && y == kEnd) return names_component(a.substr(i)) <=> false;
    if (y == '/' && x == kEnd) return false <=> names_component(b.substr(i));
    // Only a's component ends, so it is a prefix of b's and sorts first: "a/b" before "a-b".
    if (x == '/') return std::strong_ordering::less;
    if (y == '/') return std::strong_ordering::greater;
    return x <=> y;
}

}  // namespace

std::strong_ordering compare_paths(std::string_view a, std::string_view b) {
    // The byte shortcut gives up only in the cases where separators or "." could be dropped
    // unevenly.
    if (auto order = compare_at_first_difference(a, b)) return *order;
    return compare_components(a, b);
}

bool same_path(std::string_view a, std::string_view b) {
    auto left = path_components(a);
    auto right = path_components(b);
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (left[i].text != right[i].text) return false;
    }
    return true;
}

std::string display_text(std::string_view path) { return utf8::decode_lossy(path); }

Error current_dir_error(int error_number) {
    return system_error(error_number).context("Failed to determine current directory");
}

Result<std::string> current_dir() {
    auto directory = raw_current_dir();
    if (!directory) return std::unexpected(std::move(directory.error()).context("Failed to determine current directory"));
    return directory;
}

Result<std::string> real_path(std::string_view path) {
    auto c = c_path(path);
    if (!c) return std::unexpected(c.error());
    // realpath with a null buffer allocates its result with malloc, which the unique_ptr releases
    // with free.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(c->c_str(), nullptr), &std::free);
    if (!resolved) return std::unexpected(system_error(errno));
    return std::string(resolved.get());
}

bool path_exists(std::string_view path) {
    struct stat info;
    return stat_succeeds(path, info);
}

bool is_regular_file(std::string_view path) {
    struct stat info;
    return stat_succeeds(path, info) && S_ISREG(info.st_mode);
}

std::string normalize_path_lexically(std::string_view path) {
    bool absolute = false;
    std::vector<std::string_view> parts;
    for (const PathComponent& component : path_components(path)) {
        std::string_view text = component.text;
        if (text == "/") {
            absolute = true;
            parts.clear();
        } else if (text == ".") {
            continue;
        } else if (text == ".." && !parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else {
            parts.push_back(text);
        }
    }
    std::string out = absolute ? "/" : "";
    for (std::string_view part : parts) {
        if (!out.empty() && out.back() != '/') out.push_back('/');
        out.append(part);
    }
    return out;
}

Result<std::string> resolve_path(std::string_view path) {
    // Only an existing path has its symbolic links resolved; a missing one is normalised
    // lexically, so links in it stay as written.
    if (path_exists(path)) {
        auto resolved = real_path(path);
        if (!resolved) {
            return std::unexpected(std::move(resolved.error()).context("Failed to resolve path: {}", display_text(path)));
        }
        return resolved;
    }
    if (is_absolute_path(path)) return normalize_path_lexically(path);
    auto directory = current_dir();
    if (!directory) return std::unexpected(directory.error());
    // A relative missing path is made absolute against getcwd's result before ".." is folded.
    return normalize_path_lexically(join_path(*directory, path));
}

Result<std::string> lenient_canonicalize(std::string_view path) {
    std::string absolute(path);
    if (!is_absolute_path(path)) {
        // raw_current_dir's error is passed on without the context that current_dir adds.
        auto directory = raw_current_dir();
        if (!directory) return std::unexpected(directory.error());
        absolute = join_path(*directory, path);
    }
    std::string existing = absolute;
    // Climbs toward the root until an ancestor exists; if even "/" is missing, parent_path gives
    // none and the whole path is resolved as missing.
    while (!path_exists(existing)) {
        auto parent = parent_path(existing);
        if (!parent) return resolve_path(absolute);
        existing = std::move(*parent);
    }
    auto resolved = real_path(existing);
    if (!resolved) return std::unexpected(resolved.error());
    // With "/tmp/link" a symbolic link to "/data", "/tmp/link/new/file" has existing "/tmp/link",
    // resolved "/data" and rest "new/file", giving "/data/new/file".
    std::string rest = strip_path_prefix(absolute, existing).value_or(std::string());
    if (rest.empty()) return resolve_path(*resolved);
    return resolve_path(join_path(*resolved, rest));
}

std::optional<std::string> current_dir_canonical() {
    auto directory = raw_current_dir();
    if (!directory) return std::nullopt;
    auto resolved = real_path(*directory);
    if (!resolved) return std::nullopt;
    return *resolved;
}

std::string display_relative_to(const std::optional<std::string>& base, std::string_view path) {
    std::string shown(path);
    if (base) {
        // A path equal to base leaves the empty string, and that is what is shown.
        if (auto rest = strip_path_prefix(shown, *base)) shown = std::move(*rest);
    }
    auto components = path_components(shown);
    // A leading "." component is cut, so "./a" shows as "a".
    if (!components.empty() && components.front().text == ".") {
        shown = strip_path_prefix(shown, ".").value_or(shown);
    }
    return display_text(shown);
}

std::string display_path(std::string_view path) { return display_path(path, current_dir_canonical()); }

std::string display_path(std::string_view path, const std::optional<std::string>& base) {
    auto resolved = real_path(path);
    // A path realpath cannot resolve is shown as given.
    return display_relative_to(base, resolved ? std::string_view(*resolved) : path);
}

}  // namespace oxle
