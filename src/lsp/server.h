#pragma once
// The language server: its start-up with the reader and worker threads, and the loop on the
// calling thread that validates every incoming message, keeps the lifecycle (not initialized,
// running, shut down) and dispatches the methods it serves. The loop is the only writer of the
// output; the reader thread is the only reader of the input.

#include <memory>
#include <optional>
#include <string>

#include "base/error.h"
#include "lsp/byte_streams.h"
#include "lsp/jobs.h"
#include "lsp/server_event.h"
#include "lsp/worker.h"

namespace oxle::lsp {

struct ServerOptions {
    std::optional<std::string> config_path;  // --config
    bool no_config = false;                  // --no-config
};

// Runs the loop until "exit", the end of input, a transport error or a closed channel. Returns
// the exit status: 0 when a shutdown request was answered before the end, else 1; or the error of
// a failed write or of a worker result of the wrong shape.
Result<int> run_language_server(EventReceiver events, std::shared_ptr<JobQueue> queue, const ServerOptions& options,
                                ByteSink& out);

// Starts the reader thread on `input` and the worker thread, runs the loop, then shuts the queue
// down. Both threads are detached: they end on their own (the reader at the end of its input or
// when it finds the loop gone, the worker at the shut-down queue) or with the process. They own
// `input`, the channel and the queue through shared handles, so nothing they use goes away
// under them.
Result<int> serve(std::shared_ptr<ByteSource> input, ByteSink& out, const ServerOptions& options,
                  WorkerServices services = default_worker_services());

// serve over standard input and output.
Result<int> serve_stdio(const ServerOptions& options);

}  // namespace oxle::lsp
