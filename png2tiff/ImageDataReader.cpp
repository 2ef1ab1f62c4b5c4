#include "ImageDataReader.h"

#include "Error.h"
#include "KnownChunks.h"
#include "PngChunks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace png2tiff {

namespace {

// The compressed bytes are read this much at a time.
constexpr std::size_t kInputPiece = 64 * 1024;

[[noreturn]] void damaged(const std::string& why) {
    throw ConvertError("the PNG data is damaged (" + why + ")");
}

} // namespace

ImageDataReader::ImageDataReader(ByteSource& source, std::uint32_t firstLength)
    : m_source(source), m_in(kInputPiece), m_chunkLeft(firstLength) {
    static const std::uint8_t kType[4] = {'I', 'D', 'A', 'T'};
    m_crc = crc32(0, kType, 4);
    // A 32 KiB window whatever the stream's header declares, as libpng is
    // set to read it too: what a stream may refer back to then does not
    // depend on how its output is taken.
    if (inflateInit2(&m_zlib, 15) != Z_OK)
        throw ConvertError("out of memory");
    m_zlibReady = true;
}

ImageDataReader::~ImageDataReader() {
    if (m_zlibReady)
        inflateEnd(&m_zlib);
}

void ImageDataReader::readFailed(long got) const {
    if (got < 0)
        throw ConvertError("cannot read the file: " + m_source.error());
    throw ConvertError("the file is truncated");
}

void ImageDataReader::endChunk() {
    std::uint8_t stored[4];
    const long got = m_source.read(stored, 4);
    if (got != 4)
        readFailed(got);
    if (bigEndian32(stored) != std::uint32_t(m_crc))
        damaged("IDAT: CRC error");
    m_crcPending = false;
}

bool ImageDataReader::readCompressed() {
    while (m_chunkLeft == 0) {
        if (m_runOver)
            return false;
        if (m_crcPending)
            endChunk();
        // The next chunk libpng would be given; the others are passed over.
        std::uint8_t header[8];
        std::uint32_t length = 0;
        for (;;) {
            const long got = m_source.read(header, 8);
            if (got != 8)
                readFailed(got);
            length = bigEndian32(header);
            if (length > kMaxChunkLength || libpngReads(header + 4, length))
                break;
            if (!m_source.skip(std::uint64_t(length) + 4))
                throw ConvertError("the file is truncated");
        }
        if (length > kMaxChunkLength || std::memcmp(header + 4, "IDAT", 4) != 0) {
            m_runOver = true;
            return false;
        }
        m_chunkLeft = length;
        m_crc = crc32(0, header + 4, 4);
        m_crcPending = true;
    }
    const std::size_t n = readChunkPiece();
    m_zlib.next_in = m_in.data();
    m_zlib.avail_in = uInt(n);
    return true;
}

std::size_t ImageDataReader::readChunkPiece() {
    const std::size_t n = std::size_t(std::min<std::uint64_t>(m_chunkLeft, m_in.size()));
    const long got = m_source.read(m_in.data(), n);
    if (got != long(n))
        readFailed(got);
    m_crc = crc32(m_crc, m_in.data(), uInt(n));
    m_chunkLeft -= n;
    return n;
}

std::size_t ImageDataReader::inflateSome(std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size && !m_ended) {
        if (m_zlib.avail_in == 0 && !readCompressed())
            damaged("Not enough image data"); // the chunks end before the stream
        m_zlib.next_out = out + done;
        m_zlib.avail_out = uInt(std::min<std::size_t>(size - done, UINT_MAX));
        const uInt before = m_zlib.avail_out;
        const int status = inflate(&m_zlib, Z_NO_FLUSH);
        done += before - m_zlib.avail_out;
        if (status == Z_STREAM_END)
            m_ended = true;
        else if (status == Z_NEED_DICT)
            damaged("IDAT: missing LZ dictionary");
        else if (status != Z_OK && status != Z_BUF_ERROR)
            damaged(std::string("IDAT: ") + (m_zlib.msg ? m_zlib.msg : "damaged LZ stream"));
    }
    return done;
}

void ImageDataReader::inflateAll(std::uint8_t* out, std::size_t size) {
    if (inflateSome(out, size) != size)
        damaged("Not enough image data"); // the stream ends before the image
}

void ImageDataReader::finish() {
    std::uint8_t passedOver[4096];
    while (!m_ended)
        inflateSome(passedOver, sizeof passedOver);
    // The rest of the chunk the stream ends in, and its CRC.
    while (m_chunkLeft > 0)
        readChunkPiece();
    if (m_crcPending)
        endChunk();
}

} // namespace png2tiff
