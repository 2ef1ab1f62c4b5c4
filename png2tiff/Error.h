#pragma once

#include <stdexcept>
#include <string>

namespace png2tiff {

// A conversion that cannot be done; the message names the cause in plain words.
class ConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace png2tiff
