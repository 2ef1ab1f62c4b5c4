/*
 * Makes a unique temporary folder with mkdtemp and removes its whole tree on destruction; helpers
 * list its entries and read symbolic links.
 */
#include "support/ScratchFolder.h"

#include <algorithm>
#include <filesystem>
#include <stdlib.h>
#include <unistd.h>

ScratchFolder::ScratchFolder(const std::string& base) {
    std::string name = base + "/png2tiff-test-XXXXXX";
    if (::mkdtemp(name.data()))
        m_path = name;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing folder yield an empty list.
    for (const auto& entry : std::filesystem::directory_iterator(m_path, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string linkTarget(const std::string& path) {
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
    // readlink does not null-terminate, so exactly n bytes are kept.
    return n < 0 ? std::string() : std::string(target, std::size_t(n));
}
