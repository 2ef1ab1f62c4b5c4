#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace png2tiff {

// A conversion that cannot be done; the message names the cause in plain words.
class ConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A size for a message, in whole MiB rounded up.
inline std::string mib(std::uint64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

} // namespace png2tiff
