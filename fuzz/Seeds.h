// The fuzzer's seed corpus: small PNGs of every colour type, bit depth and
// interlacing, some with ancillary chunks, each with its selector bytes.
// The decoders' comparison test decodes the same images.
#pragma once

#include "support/PngBytes.h"

#include <cstdint>
#include <string>
#include <vector>

struct Seed {
    std::string name;
    std::vector<std::uint8_t> selectors; // one file per selector: the selector, then the PNG
    Bytes png;
};

std::vector<Seed> fuzzSeeds();
