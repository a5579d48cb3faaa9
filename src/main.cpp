/*
 * Prepares the process, then returns the command-line entry's status for the collected arguments.
 */
#include "cli/process.h"

int main(int argc, char** argv) {
    oxle::cli::prepare_process();
    return oxle::cli::main_entry(oxle::cli::collect_arguments(argc, argv));
}
