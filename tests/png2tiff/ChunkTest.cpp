// What the TIFF keeps of the PNG's chunks (texts, time, XMP), what it passes
// over (oversized or damaged texts), and sizes beyond libpng's defaults.
#include "png2tiff/Fixtures.h"
#include "png2tiff/MeasuredRun.h"
#include "support/TiffReader.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <map>

namespace {

// Copies the string's characters as bytes, so NULs inside a sized std::string are kept.
Bytes bytesOf(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// tEXt data is the keyword, one NUL, then the value, with no terminator.
Bytes text(const std::string& keyword, const std::string& value) {
    return chunk("tEXt", bytesOf(keyword) + Bytes{0} + bytesOf(value));
}
// zTXt data is the keyword, a NUL, compression method 0, then the deflated value.
Bytes compressedText(const std::string& keyword, const std::string& value) {
    return chunk("zTXt", bytesOf(keyword) + Bytes{0, 0} + deflate(bytesOf(value)));
}
// iTXt data is the keyword, a NUL, the compression flag, method 0, the language tag "en" and a
// NUL, the translated keyword and a NUL, then the text, deflated only when the flag is set.
Bytes internationalText(const std::string& keyword, const std::string& value, bool compressed) {
    return chunk("iTXt", bytesOf(keyword) + Bytes{0, std::uint8_t(compressed), 0} + bytesOf("en") +
                             Bytes{0} + bytesOf("translated") + Bytes{0} +
                             (compressed ? deflate(bytesOf(value)) : bytesOf(value)));
}
// tIME stores the year in two bytes, high byte first (2023 gives 0x07, 0xE7), then one byte each
// for month, day, hour, minute and second. No field is range-checked here, so month 13 passes
// through.
Bytes time(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute,
           unsigned second) {
    return chunk("tIME", Bytes{std::uint8_t(year >> 8), std::uint8_t(year), std::uint8_t(month),
                               std::uint8_t(day), std::uint8_t(hour), std::uint8_t(minute),
                               std::uint8_t(second)});
}
// XOR with a nonzero value always changes the last byte of the stored check, so the chunk fails
// its CRC.
Bytes damaged(Bytes c) {
    c.back() ^= 0x5a; // the CRC
    return c;
}

// A small PNG with chunks before the image data and after it.
Bytes pngWith(const Bytes& before, const Bytes& after) {
    // The first 33 bytes are the 8-byte signature plus the IHDR chunk (4 length + 4 type + 13 data
    // + 4 CRC). The last 12 are IEND (4 + 4 + 0 + 4). This places the extra chunks after IHDR and
    // after the image data, before IEND.
    const Bytes png = pngwrite::encode(noiseImage(pngwrite::RGB, 8, 24, 16, 2));
    const Bytes header(png.begin(), png.begin() + 33);
    const Bytes body(png.begin() + 33, png.end() - 12);
    const Bytes end(png.end() - 12, png.end());
    return header + before + body + after + end;
}

// The TIFF's text tags by name; a tag that is not there is absent.
std::map<std::string, std::string> textTags(const std::string& path) {
    // A TIFF that will not open yields an "error" entry, so the map comparison fails with a
    // readable cause.
    std::map<std::string, std::string> tags;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return {{"error", "cannot open"}};
    const std::pair<const char*, ttag_t> ascii[] = {{"description", TIFFTAG_IMAGEDESCRIPTION},
                                                    {"artist", TIFFTAG_ARTIST},
                                                    {"copyright", TIFFTAG_COPYRIGHT},
                                                    {"datetime", TIFFTAG_DATETIME},
                                                    {"software", TIFFTAG_SOFTWARE}};
    for (const auto& [name, tag] : ascii) {
        char* value = nullptr;
        // An ASCII tag counts only when libtiff reports it present with a non-null value.
        if (TIFFGetField(tif, tag, &value) && value)
            tags[name] = value;
    }
    std::uint32_t count = 0;
    void* data = nullptr;
    // The XMP packet comes back as a count and a pointer, not a C string, so it is copied by
    // length.
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &count, &data) && data)
        tags["xmp"] = std::string(static_cast<const char*>(data), count);
    // Values are copied into the map before TIFFClose, since the pointers belong to the open
    // handle.
    TIFFClose(tif);
    return tags;
}

using Tags = std::map<std::string, std::string>;

// before goes between IHDR and the image data, after goes between the data and IEND. want omits
// Software, which the test adds.
struct TextCase {
    const char* name;
    Bytes before, after;
    Tags want; // besides Software
};

// The packet must come back byte for byte, including its non-ASCII bytes.
const std::string kXmp = "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><dc:title>Sch\xc3\xb6n</dc:title>"
                         "</x:xmpmeta>\n<?xpacket end=\"w\"?>";

// Description is chosen over Title, and Title over Comment, wherever each stands. The first chunk
// of a repeated keyword counts. tIME is chosen over Creation Time. Latin-1 tEXt becomes UTF-8
// (0xE9 gives C3 A9).
std::vector<TextCase> textCases() {
    // Creation times in several forms become "YYYY:MM:DD HH:MM:SS": a missing second becomes 00,
    // and a leading space and the ISO offset are dropped without shifting the clock. An impossible
    // date or out-of-range tIME gives no tag. XMP is taken only from iTXt. Bad UTF-8 bytes become
    // EF BF BD. A text ends at its first NUL.
    return {
        {"Latin1BecomesUtf8",
         text("Description", "Caf\xe9 \xa9 1999"),
         {},
         {{"description", "Caf\xc3\xa9 \xc2\xa9 1999"}}},
        {"TitleWithoutDescription",
         text("Title", "Harbour") + text("Comment", "c"),
         {},
         {{"description", "Harbour"}}},
        {"CommentLast",
         compressedText("Comment", "just a comment"),
         {},
         {{"description", "just a comment"}}},
        {"DescriptionWinsWhereverItStands",
         text("Title", "t"),
         text("Description", "after the data"),
         {{"description", "after the data"}}},
        {"AuthorAndCopyright",
         compressedText("Author", "A. N. Other"),
         internationalText("Copyright", "\xc2\xa9 2024 J\xc3\xbcrgen", true),
         {{"artist", "A. N. Other"}, {"copyright", "\xc2\xa9 2024 J\xc3\xbcrgen"}}},
        {"FirstOfAKeywordCounts",
         text("Author", "first") + text("Author", "second"),
         {},
         {{"artist", "first"}}},
        {"TimeAfterTheDataWinsOverCreationTime",
         text("Creation Time", "2001-01-01 01:01:01"),
         time(2023, 7, 14, 9, 5, 3),
         {{"datetime", "2023:07:14 09:05:03"}}},
        {"CreationTimeRfc1123",
         text("Creation Time", "Sat, 07 Jan 2023 12:34:56 GMT"),
         {},
         {{"datetime", "2023:01:07 12:34:56"}}},
        {"CreationTimeIso",
         text("Creation Time", " 2023-01-07T12:34:56+01:00"),
         {},
         {{"datetime", "2023:01:07 12:34:56"}}},
        {"CreationTimeTiffForm",
         text("Creation Time", "2020:02:29 23:59:60"),
         {},
         {{"datetime", "2020:02:29 23:59:60"}}},
        {"CreationTimeWithoutSeconds",
         text("Creation Time", "7 Jan 2023 12:34"),
         {},
         {{"datetime", "2023:01:07 12:34:00"}}},
        {"CreationTimeThatDoesNotParse", text("Creation Time", "last summer"), {}, {}},
        {"CreationTimeNoSuchDay", text("Creation Time", "2023-02-29 10:00:00"), {}, {}},
        {"TimeOutOfRange", time(2023, 13, 1, 0, 0, 0), {}, {}},
        {"XmpPacketAsItStands",
         internationalText("XML:com.adobe.xmp", kXmp, false),
         {},
         {{"xmp", kXmp}}},
        {"XmpCompressedAfterTheData",
         {},
         internationalText("XML:com.adobe.xmp", kXmp, true),
         {{"xmp", kXmp}}},
        {"XmpOnlyFromITXt", text("XML:com.adobe.xmp", "<x/>"), {}, {}},
        {"DamagedChunkDropped",
         damaged(text("Description", "bad")) + text("Title", "good"),
         {},
         {{"description", "good"}}},
        {"InvalidUtf8Replaced",
         internationalText("Title",
                           "a\xff"
                           "b\xc3",
                           false),
         {},
         {{"description", "a\xef\xbf\xbd"
                          "b\xef\xbf\xbd"}}},
        {"TextEndsAtItsFirstNul",
         text("Author", std::string("one\0two", 7)),
         {},
         {{"artist", "one"}}},
        {"OtherKeywordsAndSoftwareIgnored",
         text("Software", "GIMP") + text("Source", "camera"),
         {},
         {}},
    };
}

// Runs one conversion per TextCase.
class Texts : public ::testing::TestWithParam<TextCase> {};

// The whole tag map is compared, so a tag the case does not expect fails as surely as a missing
// one.
TEST_P(Texts, LandInTheTiffsPlacesForThem) {
    const TextCase& c = GetParam();
    ScratchFolder folder;
    writeBytes(folder.path("in.png"), pngWith(c.before, c.after));
    const auto run = convertWith(folder.path("in.png"), 2);
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    Tags want = c.want;
    want["software"] = "png2tiff";
    EXPECT_EQ(textTags(folder.path("in.tif")), want);
}

// Each case's name becomes its test name, so names must stay unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Chunks, Texts, ::testing::ValuesIn(textCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Texts, KeptWithEveryCompression) {
    ScratchFolder folder;
    writeBytes(
        folder.path("in.png"),
        pngWith(text("Title", "All codes") + internationalText("XML:com.adobe.xmp", kXmp, false),
                {}));
    // tags.at throws when a tag is missing, failing that code's iteration instead of comparing an
    // empty string.
    for (int code = 0; code <= 8; ++code) {
        SCOPED_TRACE(code);
        const auto run = convertWith(folder.path("in.png"), code, code >= 5 && code <= 7);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        const Tags tags = textTags(folder.path("in.tif"));
        EXPECT_EQ(tags.at("description"), "All codes");
        EXPECT_EQ(tags.at("xmp"), kXmp);
        EXPECT_TRUE(readTiff(folder.path("in.tif")).ok);
    }
}

TEST(Texts, OversizedTextsArePassedOverAndTheImageConverts) {
    ScratchFolder folder;
    // 9u << 20 is 9,437,184 bytes.
    const std::string big(9u << 20, 'x'); // beyond the 8 MiB the texts may take together
    // A zTXt Description whose 40 MiB of 'a' (41,943,040 bytes) deflate to a small chunk.
    const Bytes bomb = Bytes{'D', 'e', 's', 'c', 'r', 'i', 'p', 't', 'i', 'o', 'n', 0, 0} +
                       deflate(Bytes(40u << 20, 'a')); // inflates to 40 MiB
    // Four oversized texts come ahead of a small Author. It is still kept, so passing over one
    // chunk does not end the reading of later ones.
    const Bytes chunks =
        chunk("zTXt", bomb) + internationalText("Title", std::string(40u << 20, 'b'), true) +
        text("Comment", big) + chunk("zTXt", textBomb()) + text("Author", "still kept");
    writeBytes(folder.path("in.png"), pngWith(chunks, {}));
    const MeasuredRun run = runMeasured({"-out", "tiff", "-c", "2", folder.path("in.png")});
    ASSERT_EQ(run.exitCode, 0) << run.standardError;
    // A 32 MiB peak is below the 40 MiB that either large text would take inflated.
    EXPECT_MEMORY_LE(run.peakResidentKiB, 32u * 1024);
    EXPECT_EQ(textTags(folder.path("in.tif")),
              (Tags{{"artist", "still kept"}, {"software", "png2tiff"}}));
    EXPECT_TRUE(readTiff(folder.path("in.tif")).ok);
}

// Each size puts one side past a million: 1,000,001 RGB pixels make a 3,000,003-byte row; the
// other is a 3-pixel row repeated 1,000,001 times.
TEST(Sizes, SidesBeyondAMillionPixelsConvertExactly) {
    ScratchFolder folder;
    for (const auto& [width, height] :
         {std::pair<std::uint32_t, std::uint32_t>{1000001, 4}, {3, 1000001}}) {
        SCOPED_TRACE(width);
        const pngwrite::Image img = noiseImage(pngwrite::RGB, 8, width, height, 11);
        pngwrite::writeFile(folder.path("in.png"), img);
        const auto run = convertWith(folder.path("in.png"), 3);
        ASSERT_EQ(run.exitCode, 0) << run.standardError;
        const TiffImage tif = readTiff(folder.path("in.tif"));
        ASSERT_TRUE(tif.ok) << tif.error;
        // The sizes are asserted first, so a mismatch stops the test before the much larger pixel
        // comparison.
        ASSERT_EQ(tif.width, width);
        ASSERT_EQ(tif.height, height);
        EXPECT_EQ(tif.pixels, img.pixels);
    }
}

TEST(Sizes, ARowBeyondTheLimitIsRefusedByName) {
    // 17,000,000 RGBA pixels: a 65 MiB row, behind enough compressed data
    // to pass as a possible image.
    ScratchFolder folder;
    // At 4 bytes per pixel the row is 68,000,000 bytes, about 64.85 MiB, printed as 65. The limit
    // is 67,108,864 bytes.
    writeBytes(folder.path("in.png"), pngFile(17000000, 1, 6, 8, Bytes(80000, 1))); // RGBA
    const MeasuredRun run = runMeasured({"-out", "tiff", "-c", "2", folder.path("in.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(
        run.standardError.find("the image is too wide: one row of 17000000 pixels takes 65 MiB "
                               "decoded (the limit is 64 MiB a row)"),
        std::string::npos)
        << run.standardError;
    // A 16 MiB peak is far below one row, so the refusal must come before the row is allocated.
    EXPECT_MEMORY_LE(run.peakResidentKiB, 16u * 1024);
    // A refused image leaves no in.tif, not even a partial one.
    EXPECT_EQ(folder.names(), std::vector<std::string>{"in.png"});
}

} // namespace
