#pragma once
// Reading the text of one configuration file, refusing anything that is not a plain, modest file.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace oxle::config {

// Configuration files are small; a larger file is refused rather than read into memory.
inline constexpr std::size_t kMaxConfigFileSize = 8 * 1024 * 1024;

// The whole file as UTF-8 text. Devices, FIFOs and directories are refused without reading from
// them (a FIFO is opened without waiting for a writer), as are files over kMaxConfigFileSize and
// text that is not valid UTF-8. The error is the bare cause; callers name the path.
Result<std::string> read_config_text(std::string_view path);

}  // namespace oxle::config
