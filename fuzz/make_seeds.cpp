// Writes the fuzzer's seed corpus (Seeds.h), each PNG behind a selector byte.
// Usage: make_seeds <folder>
#include "Seeds.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds <folder>\n");
        return 2;
    }
    const std::string dir = argv[1];
    for (const Seed& seed : fuzzSeeds()) {
        for (const std::uint8_t selector : seed.selectors) {
            std::ofstream file(dir + "/" + seed.name + "-" + std::to_string(selector),
                               std::ios::binary);
            file.put(char(selector));
            file.write(reinterpret_cast<const char*>(seed.png.data()),
                       std::streamsize(seed.png.size()));
        }
    }
    return 0;
}
