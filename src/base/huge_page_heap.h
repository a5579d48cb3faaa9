#pragma once
// Backing the C library's heap with transparent huge pages.
//
// Every page of fresh memory is a fault the kernel serves, and on some virtual machines each
// costs 10-20 µs: a check of a 16 MB Makefile spent over 40% of its time there, and repeated
// parses (the language server, the benchmarks) paid it again whenever the heap was trimmed. A
// 2 MiB page is one fault for 512 such pages. glibc asks the kernel for them when its
// "glibc.malloc.hugetlb" tunable is 1, a setting it reads only at start-up, so the process
// starts itself again once with the tunable added.

#include <optional>
#include <string>
#include <string_view>

namespace oxle {

// The GLIBC_TUNABLES value that also asks for huge pages, given the value the process started
// with (none when unset) and the text of the kernel's transparent_hugepage/enabled file; nothing
// when a restart would gain nothing: the tunable is already named (by an earlier start, or by
// the user, who may say 0), or the kernel gives huge pages to every mapping or to none.
std::optional<std::string> huge_page_tunables(std::optional<std::string_view> started_with,
                                              std::string_view thp_enabled);

// Restarts this program with the same arguments and huge pages asked for, when glibc's own
// allocator serves it and the kernel would give huge pages only on request. Returns only when no
// restart was needed or possible; call it first thing in main, before any thread starts.
void restart_with_huge_page_heap(char** argv);

}  // namespace oxle
