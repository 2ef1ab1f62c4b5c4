// Writes the benchmark corpus into a folder; files already there are kept.
// Usage: makecorpus <folder> [--huge | --photos]
//   --huge adds the 100-megapixel image; --photos makes only three large
//   16-bit photos (for pictures of a run in progress).
#include "pngwrite.h"
#include "synthetic.h"

#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>

namespace {

// Any successful stat counts as existing, so a folder of the same name also stops a file from
// being written.
bool exists(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// draw runs only when the file is missing, so a rerun skips generating the pixels. For the large
// images that is most of the work.
void make(const std::string& path, const std::function<pngwrite::Image()>& draw) {
    if (exists(path))
        return;
    pngwrite::writeFile(path, draw());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: makecorpus <folder> [--huge]\n");
        return 2;
    }
    const std::string dir = argv[1];
    // Only argv[2] is looked at, so the two flags cannot be combined and any further arguments are
    // ignored.
    const bool huge = argc > 2 && std::string(argv[2]) == "--huge";
    const bool photosOnly = argc > 2 && std::string(argv[2]) == "--photos";
    ::mkdir(dir.c_str(), 0755);
    if (photosOnly) {
        // The photo is built once and the lambda returns a copy of it for each name, so the three
        // files are identical.
        const pngwrite::Image photo = synthetic::photo(4000, 3000, false, true);
        for (const char* name : {"/lighthouse.png", "/harbour-at-dusk.png", "/evening-tide.png"})
            make(dir + name, [&] { return photo; });
        return 0;
    }
    ::mkdir((dir + "/small").c_str(), 0755);
    try {
        make(dir + "/photo.png", [] { return synthetic::photo(4000, 3000); });
        make(dir + "/photo-alpha.png", [] { return synthetic::photo(4000, 3000, true); });
        make(dir + "/photo-16bit.png", [] { return synthetic::photo(4000, 3000, false, true); });
        make(dir + "/grey.png", [] { return synthetic::greyRamp(4000, 3000); });
        make(dir + "/palette.png", [] { return synthetic::poster(4000, 3000, 8, false); });
        make(dir + "/page-300dpi.png", [] { return synthetic::lineArt(2550, 3300, 300); });
        // Built once and copied into each of the 500 files. %03d gives the names small-000 to
        // small-499.
        const pngwrite::Image small = synthetic::photo(256, 192);
        for (int i = 0; i < 500; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "/small/small-%03d.png", i);
            make(dir + name, [&] { return small; });
        }
        if (huge)
            make(dir + "/photo-100mp.png", [] { return synthetic::photo(10000, 10000); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "makecorpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
