#include "png2tiff/Fixtures.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>

ScratchFolder::ScratchFolder() {
    char name[] = "/tmp/png2tiff-test-XXXXXX";
    m_path = ::mkdtemp(name);
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> ScratchFolder::names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

pngwrite::Image noiseImage(int colorType, int bitDepth, std::uint32_t width, std::uint32_t height,
                           unsigned seed, bool interlaced) {
    pngwrite::Image img;
    img.width = width;
    img.height = height;
    img.colorType = colorType;
    img.bitDepth = bitDepth;
    img.interlaced = interlaced;
    img.allocate();
    unsigned state = seed * 2654435761u + 1;
    for (std::uint8_t& byte : img.pixels) {
        state = state * 1103515245u + 12345u;
        byte = std::uint8_t(state >> 16);
    }
    if (colorType == pngwrite::Palette) {
        for (unsigned i = 0; i < (1u << bitDepth); ++i)
            img.palette.push_back({std::uint8_t(i * 37), std::uint8_t(255 - i * 11), std::uint8_t(i * 101)});
    }
    return img;
}

Bytes chunk(const char type[4], const Bytes& data) {
    Bytes out;
    const std::uint32_t length = std::uint32_t(data.size());
    for (int shift : {24, 16, 8, 0})
        out.push_back(std::uint8_t(length >> shift));
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    crc = crc32(crc, data.data(), uInt(data.size()));
    for (int shift : {24, 16, 8, 0})
        out.push_back(std::uint8_t(crc >> shift));
    return out;
}

Bytes withChunk(const Bytes& png, const char type[4], const Bytes& data) {
    const std::size_t afterHeader = 8 + 8 + 13 + 4;
    Bytes out(png.begin(), png.begin() + std::ptrdiff_t(afterHeader));
    const Bytes added = chunk(type, data);
    out.insert(out.end(), added.begin(), added.end());
    out.insert(out.end(), png.begin() + std::ptrdiff_t(afterHeader), png.end());
    return out;
}

Bytes deflate(const Bytes& data) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), 9);
    out.resize(size);
    return out;
}

Bytes iccProfile(const char colourSpace[4]) {
    Bytes profile(132, 0);
    profile[3] = 132; // size, big-endian
    std::memcpy(&profile[12], "mntr", 4);
    std::memcpy(&profile[16], colourSpace, 4);
    std::memcpy(&profile[20], "XYZ ", 4);
    std::memcpy(&profile[36], "acsp", 4);
    profile[8] = 2; // version 2.1
    profile[9] = 0x10;
    for (std::size_t i = 128; i < 132; ++i)
        profile[i] = 0; // no tags
    profile[100] = 0xAB; // something to recognise
    return profile;
}

Bytes iccpData(const Bytes& profile) {
    Bytes data = {'I', 'C', 'C', 0, 0};
    const Bytes packed = deflate(profile);
    data.insert(data.end(), packed.begin(), packed.end());
    return data;
}

testsupport::RunResult convertWith(const std::string& input, int compression, bool halftone) {
    std::vector<std::string> args = {"-out", "tiff", "-c", std::to_string(compression)};
    if (halftone) {
        args.push_back("-binary");
        args.push_back("halft45");
    }
    args.push_back(input);
    return testsupport::runProgram(PNG2TIFF, args);
}
