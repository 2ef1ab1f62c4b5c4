// The PNG's chunks other than the image data. They are read by offset before
// decoding starts, so that everything the TIFF keeps is known before its
// first byte is written; libpng itself sees only the chunks that decoding
// needs, so no other chunk can make it allocate.
#pragma once

#include "ByteSource.h"
#include "Limits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace png2tiff {

// What the TIFF keeps of the PNG's texts, as UTF-8.
struct PngText {
    std::string description; // Description, else Title, else Comment
    std::string artist;      // Author
    std::string copyright;   // Copyright
    std::string dateTime;    // tIME, else a Creation Time that parses: "YYYY:MM:DD HH:MM:SS"
    std::string xmp;         // the iTXt XML:com.adobe.xmp packet
};

struct ChunkScan {
    // Bytes of compressed image data (IDAT) that the file holds.
    std::uint64_t imageDataBytes = 0;
    std::vector<std::uint8_t> iccProfile; // a valid RGB or grey profile, or empty
    bool iccIsGrey = false;
    PngText text;
    std::string refusal; // why the file is refused, when it is
};

// Walks the chunks that follow the image header, which ends at offset.
ChunkScan scanChunks(ByteSource& source, std::uint64_t offset, const Limits& limits);

// Whether libpng is given a chunk of this type and data length; the others
// are passed over unread. Decided by the list in KnownChunks.h.
bool libpngReads(const std::uint8_t type[4], std::uint32_t length);

// Latin-1 (tEXt, zTXt) to UTF-8.
std::string latin1ToUtf8(std::string text);
// UTF-8 as it stands, with each byte that does not belong to a valid
// sequence replaced by U+FFFD.
std::string validUtf8(std::string text);
// A PNG "Creation Time" in RFC 1123, ISO 8601 or TIFF form as TIFF's
// "YYYY:MM:DD HH:MM:SS"; empty when it does not parse. A zone is dropped.
std::string tiffDateTime(const std::string& text);

} // namespace png2tiff
