// toml++'s compiled part, built into the program instead of loaded from its shared library at
// every start; the other files see only its declarations (TOML_HEADER_ONLY=0).
#define TOML_IMPLEMENTATION
#include <toml++/toml.h>
