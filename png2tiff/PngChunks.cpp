#include "PngChunks.h"

#include "KnownChunks.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace png2tiff {

namespace {

bool isType(const std::uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

// Reads by offset through a small window, so that a file of many small
// chunks costs a read for many chunks, not one for each.
class Window {
  public:
    explicit Window(ByteSource& source) : m_source(source) {}

    long readAt(std::uint64_t offset, std::uint8_t* data, std::size_t size) {
        if (size > sizeof m_bytes)
            return m_source.readAt(offset, data, size);
        if (offset < m_start || offset + size > m_start + m_length) {
            const long n = m_source.readAt(offset, m_bytes, sizeof m_bytes);
            if (n < 0)
                return n;
            m_start = offset;
            m_length = std::size_t(n);
        }
        const std::size_t n = std::min<std::uint64_t>(size, m_start + m_length - offset);
        std::memcpy(data, m_bytes + (offset - m_start), n);
        return long(n);
    }

  private:
    ByteSource& m_source;
    std::uint8_t m_bytes[4096];
    std::uint64_t m_start = 0;
    std::size_t m_length = 0;
};

// One chunk's data, read in order through a small buffer, with its CRC.
class ChunkData {
  public:
    ChunkData(Window& source, std::uint64_t chunkOffset, std::uint32_t length)
        : m_source(source), m_next(chunkOffset + 8), m_left(length),
          m_crcOffset(chunkOffset + 8 + length) {
        std::uint8_t type[4];
        m_ok = m_source.readAt(chunkOffset + 4, type, 4) == 4;
        m_crc = crc32(0, type, 4);
    }

    std::uint64_t left() const { return m_left + (m_end - m_start); }

    // The next byte, or -1 at the end of the data.
    int next() {
        if (m_start == m_end && !fill())
            return -1;
        return m_buffer[m_start++];
    }

    // Bytes up to the next NUL (which is consumed); false when there is none
    // within max bytes.
    bool readUntilNul(std::string& out, std::size_t max) {
        for (;;) {
            const int c = next();
            if (c < 0 || out.size() >= max)
                return false;
            if (c == 0)
                return true;
            out.push_back(char(c));
        }
    }

    // The rest of the data as it stands, when it is at most cap bytes.
    template <class Out> bool copyRest(Out& out, std::size_t cap) {
        if (left() > cap)
            return false;
        out.reserve(std::size_t(left()));
        while (m_start < m_end || fill()) {
            out.insert(out.end(), m_buffer + m_start, m_buffer + m_end);
            m_start = m_end;
        }
        return m_ok;
    }

    enum class Inflated { Ok, TooLarge, Corrupt };

    // Inflates the rest of the data, giving up once the output would pass
    // cap. With sizedByFirstWord, the output's first four bytes give its
    // size (as an ICC profile's do), so memory is taken once.
    template <class Out>
    Inflated inflateRest(Out& out, std::size_t cap, bool sizedByFirstWord = false) {
        z_stream z{};
        if (inflateInit(&z) != Z_OK)
            return Inflated::Corrupt;
        std::uint8_t piece[64 * 1024];
        Inflated result = Inflated::Corrupt;
        for (;;) {
            if (z.avail_in == 0) {
                if (m_start == m_end && !fill())
                    break;
                z.next_in = m_buffer + m_start;
                z.avail_in = uInt(m_end - m_start);
                m_start = m_end;
            }
            z.next_out = piece;
            z.avail_out = sizeof piece;
            const int status = inflate(&z, Z_NO_FLUSH);
            const std::size_t produced = sizeof piece - z.avail_out;
            if (out.size() + produced > cap) {
                result = Inflated::TooLarge;
                break;
            }
            if (sizedByFirstWord && out.empty() && produced >= 4)
                out.reserve(std::min<std::size_t>(bigEndian32(piece), cap));
            out.insert(out.end(), piece, piece + produced);
            if (status == Z_STREAM_END) {
                result = Inflated::Ok;
                break;
            }
            if (status != Z_OK && status != Z_BUF_ERROR)
                break;
        }
        inflateEnd(&z);
        return m_ok ? result : Inflated::Corrupt;
    }

    // Reads what is left of the data and compares the CRC.
    bool crcMatches() {
        while (fill())
            m_start = m_end;
        std::uint8_t stored[4];
        return m_ok && m_source.readAt(m_crcOffset, stored, 4) == 4 &&
               bigEndian32(stored) == std::uint32_t(m_crc);
    }

  private:
    bool fill() {
        if (m_left == 0 || !m_ok)
            return false;
        const std::size_t n = std::size_t(std::min<std::uint64_t>(m_left, sizeof m_buffer));
        if (m_source.readAt(m_next, m_buffer, n) != long(n)) {
            m_ok = false;
            return false;
        }
        m_crc = crc32(m_crc, m_buffer, uInt(n));
        m_next += n;
        m_left -= n;
        m_start = 0;
        m_end = n;
        return true;
    }

    Window& m_source;
    std::uint64_t m_next, m_left, m_crcOffset;
    std::uint8_t m_buffer[64 * 1024];
    std::size_t m_start = 0, m_end = 0;
    uLong m_crc = 0;
    bool m_ok = true;
};

// Where the texts go while the chunks are read.
struct TextSlots {
    std::string description, title, comment, author, copyright, creationTime, xmp;
    std::string time; // from tIME
    std::size_t kept = 0;

    std::string* slotFor(const std::string& keyword, bool international) {
        std::string* slot = keyword == "Description"                          ? &description
                            : keyword == "Title"                              ? &title
                            : keyword == "Comment"                            ? &comment
                            : keyword == "Author"                             ? &author
                            : keyword == "Copyright"                          ? &copyright
                            : keyword == "Creation Time"                      ? &creationTime
                            : keyword == "XML:com.adobe.xmp" && international ? &xmp
                                                                              : nullptr;
        // The first chunk of each keyword counts.
        return slot && slot->empty() ? slot : nullptr;
    }
};

// tEXt, zTXt or iTXt: keeps the text when its keyword is one the TIFF has a
// place for, it is intact and it fits what is left of the budget.
void readText(ChunkData& data, const std::uint8_t* type, TextSlots& slots, const Limits& limits) {
    std::string keyword;
    if (!data.readUntilNul(keyword, 79))
        return;
    const bool international = isType(type, "iTXt");
    std::string* slot = slots.slotFor(keyword, international);
    if (!slot)
        return;
    bool compressed = isType(type, "zTXt");
    if (compressed && data.next() != 0) // the only compression method
        return;
    if (international) {
        const int flag = data.next();
        const int method = data.next();
        std::string language, translated;
        if (flag < 0 || flag > 1 || (flag == 1 && method != 0) ||
            !data.readUntilNul(language, 1024) || !data.readUntilNul(translated, 64 * 1024))
            return;
        compressed = flag == 1;
    }
    const std::size_t budget = std::min(
        limits.maxInflatedChunk, limits.maxKeptText - std::min(limits.maxKeptText, slots.kept));
    std::string text;
    const bool whole = compressed ? data.inflateRest(text, budget) == ChunkData::Inflated::Ok
                                  : data.copyRest(text, budget);
    if (!whole || !data.crcMatches())
        return;
    // A TIFF text ends at its first NUL.
    text.resize(std::min(text.size(), text.find('\0')));
    text = international ? validUtf8(std::move(text)) : latin1ToUtf8(std::move(text));
    if (text.empty() || text.size() > budget)
        return;
    slots.kept += text.size();
    *slot = std::move(text);
}

void readTime(ChunkData& data, TextSlots& slots) {
    std::uint8_t t[7];
    for (std::uint8_t& byte : t) {
        const int c = data.next();
        if (c < 0)
            return;
        byte = std::uint8_t(c);
    }
    if (!slots.time.empty() || !data.crcMatches())
        return;
    const unsigned year = unsigned(t[0]) << 8 | t[1];
    if (year > 9999 || t[2] < 1 || t[2] > 12 || t[3] < 1 || t[3] > 31 || t[4] > 23 || t[5] > 59 ||
        t[6] > 60)
        return;
    char text[32];
    std::snprintf(text, sizeof text, "%04u:%02u:%02u %02u:%02u:%02u", year, t[2], t[3], t[4], t[5],
                  t[6]);
    slots.time = text;
}

// iCCP: the profile when it is valid and of a colour space TIFF can carry.
// One that inflates beyond the cap is a decompression bomb.
void readProfile(ChunkData& data, ChunkScan& scan, const Limits& limits) {
    std::string name;
    if (!data.readUntilNul(name, 79) || data.next() != 0)
        return;
    std::vector<std::uint8_t> profile;
    const ChunkData::Inflated result = data.inflateRest(profile, limits.maxInflatedChunk, true);
    if (result == ChunkData::Inflated::TooLarge) {
        scan.refusal = "the iCCP chunk inflates beyond " +
                       std::to_string(limits.maxInflatedChunk >> 20) +
                       " MiB (a decompression bomb)";
        return;
    }
    if (result != ChunkData::Inflated::Ok || !data.crcMatches() || profile.size() < 132 ||
        bigEndian32(profile.data()) != profile.size() ||
        std::memcmp(profile.data() + 36, "acsp", 4) != 0)
        return;
    const bool grey = std::memcmp(profile.data() + 16, "GRAY", 4) == 0;
    if (!grey && std::memcmp(profile.data() + 16, "RGB ", 4) != 0)
        return;
    scan.iccProfile = std::move(profile);
    scan.iccIsGrey = grey;
}

} // namespace

ChunkScan scanChunks(ByteSource& file, std::uint64_t offset, const Limits& limits) {
    ChunkScan scan;
    TextSlots slots;
    Window source(file);
    const std::uint64_t end = file.size();
    bool profileSeen = false, imageDataSeen = false;
    for (;;) {
        std::uint8_t header[8];
        if (source.readAt(offset, header, 8) != 8)
            break;
        const std::uint32_t length = bigEndian32(header);
        const std::uint8_t* type = header + 4;
        if (length > kMaxChunkLength)
            break; // damaged: libpng says so when it gets there
        const std::uint64_t dataStart = offset + 8;
        if (isType(type, "IDAT")) {
            imageDataSeen = true;
            scan.imageDataBytes +=
                std::min<std::uint64_t>(length, end > dataStart ? end - dataStart : 0);
        } else if (isType(type, "IEND")) {
            break;
        }
        if (dataStart + length + 4 > end)
            break; // the file ends inside this chunk
        const KnownChunk* known = knownChunk(type);
        const ChunkUse use = known ? known->use : ChunkUse::Libpng;
        const bool text = use == ChunkUse::Text;
        const bool profile = use == ChunkUse::Profile && !profileSeen && !imageDataSeen;
        if (text || profile || use == ChunkUse::Time) {
            ChunkData data(source, offset, length);
            if (text)
                readText(data, type, slots, limits);
            else if (profile)
                readProfile(data, scan, limits);
            else
                readTime(data, slots);
            profileSeen = profileSeen || profile;
            if (!scan.refusal.empty())
                return scan;
        }
        offset = dataStart + length + 4;
    }
    PngText& t = scan.text;
    t.description = !slots.description.empty() ? slots.description
                    : !slots.title.empty()     ? slots.title
                                               : slots.comment;
    t.artist = std::move(slots.author);
    t.copyright = std::move(slots.copyright);
    t.dateTime = !slots.time.empty() ? slots.time : tiffDateTime(slots.creationTime);
    t.xmp = std::move(slots.xmp);
    return scan;
}

bool libpngReads(const std::uint8_t type[4], std::uint32_t length) {
    if (isCriticalChunk(type[0]))
        return true; // image header, palette, data and end, or one libpng refuses
    if (const KnownChunk* known = knownChunk(type))
        return known->use == ChunkUse::Libpng && length >= known->minLength &&
               length <= known->maxLength;
    // Anything that is no letter is a damaged chunk type libpng names.
    for (int i = 0; i < 4; ++i)
        if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z')))
            return true;
    return false;
}

} // namespace png2tiff
