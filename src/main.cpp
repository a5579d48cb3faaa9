#include "base/huge_page_heap.h"
#include "cli/process.h"

int main(int argc, char** argv) {
    oxle::restart_with_huge_page_heap(argv);
    oxle::cli::prepare_process();
    return oxle::cli::main_entry(oxle::cli::collect_arguments(argc, argv));
}
