// The settings of the allocator linked into the programs (jemalloc), which it reads from this
// symbol at its first allocation, before any environment variable: a user's MALLOC_CONF (or
// /etc/malloc.conf) is read after it and wins, option by option.
//
// thp:always backs the heap with transparent huge pages even where the kernel gives them only on
// request (madvise): fresh pages cost 10-20 µs each on some virtual machines, and one 2 MiB page
// is one fault for 512 of them, which halves a check of a 16 MiB Makefile. metadata_thp:always
// does the same for the allocator's own bookkeeping, which grows with the heap.
extern "C" {
extern const char* malloc_conf;
const char* malloc_conf = "thp:always,metadata_thp:always";
}
