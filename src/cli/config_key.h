#pragma once
// `config get KEY`: one value of the effective configuration, looked up by "section.field".

#include <string>
#include <string_view>

#include "base/error.h"
#include "config/settings.h"

namespace oxle::cli {

// The text printed for `key` (without the line end): "global.FIELD" for the global keys but
// `enable`, "CODE.FIELD" for a rule's `enabled`, its severity override and its options by the
// names users write. The section "global" and rule codes are matched in any ASCII letter case,
// "_" in a field reads as "-", and fields are otherwise exact. Anything else fails with
// "Unknown configuration key: {}" showing `key` as typed.
Result<std::string> config_key_value(const config::Settings& settings, std::string_view key);

}  // namespace oxle::cli
