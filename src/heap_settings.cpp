// The settings of the allocator linked into the programs (jemalloc), which it reads from this
// symbol at its first allocation, before any environment variable: a user's MALLOC_CONF (or
// /etc/malloc.conf) is read after it and wins, option by option.
//
// thp:always backs the heap with transparent huge pages even where the kernel gives them only on
// request (madvise): fresh pages cost 10-20 µs each on some virtual machines, and one 2 MiB page
// is one fault for 512 of them. metadata_thp:always does the same for the allocator's own
// bookkeeping, which grows with the heap. Freed pages are kept for reuse rather than handed back
// (dirty_decay_ms:-1), and large blocks share the arenas of the others instead of one that hands
// its pages back at once (oversize_threshold:0): either way a growing buffer or the next parse
// would split the huge pages and fault them in again: a check of a 16 MiB Makefile took 1.4 times
// the processor time of the C library's heap on huge pages, and takes two thirds of it with these.
// The price is a heap that stays at its peak.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:always,oversize_threshold:0,dirty_decay_ms:-1";
}
