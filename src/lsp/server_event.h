#pragma once
// What the server loop receives over its one channel: messages and the end of input from the
// reader thread, results from the worker thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "base/bounded_channel.h"
#include "base/error.h"
#include "lsp/json_body.h"

namespace oxle::lsp {

// One incoming body, parsed as any JSON value; the loop validates it.
struct IncomingMessage {
    json message;
};

// The outcome of one worker job.
struct WorkerResult {
    std::optional<json> request;  // the request message of a document request; none for diagnostics
    Result<json> result;
    std::uint64_t generation = 0;
};

// Standard input ended cleanly before the first byte of a message.
struct EndOfInput {};

// The input cannot be framed or read any further.
struct TransportError {
    std::string text;
};

// One framed body is not a JSON value; framing goes on.
struct ParseError {
    std::string text;
};

using ServerEvent = std::variant<IncomingMessage, WorkerResult, EndOfInput, TransportError, ParseError>;

// Senders block while this many events wait for the loop.
inline constexpr std::size_t kEventCapacity = 16;

using EventSender = ChannelSender<ServerEvent>;
using EventReceiver = ChannelReceiver<ServerEvent>;

}  // namespace oxle::lsp
