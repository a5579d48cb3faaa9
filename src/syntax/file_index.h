#pragma once
// The per-file index of references, include words, variables and targets. (Being filled in.)

namespace oxle::syntax {
struct FileIndex {};
}  // namespace oxle::syntax
