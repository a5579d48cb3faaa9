#pragma once
// The per-file index of conditional blocks. (Being filled in.)

namespace oxle::syntax {
struct ConditionalIndex {};
}  // namespace oxle::syntax
