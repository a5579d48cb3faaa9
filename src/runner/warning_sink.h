#pragma once
// Where a per-file job's warnings go: straight to standard error, or into a buffer that the
// calling thread prints once the job is done, so that jobs run on worker threads print in the
// order the same jobs run one after another would.

#include <cstdio>
#include <string>
#include <string_view>

namespace oxle::runner {

class WarningSink {
public:
    // Standard error.
    WarningSink() = default;
    // Appends to `buffer`, which must outlive the sink.
    explicit WarningSink(std::string& buffer) : buffer_(&buffer) {}

    void write(std::string_view text) const {
        if (buffer_) {
            buffer_->append(text);
        } else {
            std::fwrite(text.data(), 1, text.size(), stderr);
        }
    }

private:
    std::string* buffer_ = nullptr;
};

}  // namespace oxle::runner
