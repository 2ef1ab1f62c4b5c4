/*
 * Gives libtiff its reads, writes and seeks through a sink, opens a TIFF handle over one, and sets
 * a plan's tags on it. MemorySink keeps a growable byte vector with a current position; FdSink
 * works on a file descriptor and remembers the first write or seek failure. The static procs cast
 * libtiff's client handle back to the sink. TiffHandle keeps libtiff's first error message, so
 * check() throws if a call returned failure, libtiff reported an error, or the sink failed.
 * setFields and setTexts set their tags one after another and check once at the end.
 */
#include "TiffFile.h"

#include "Error.h"
#include "FileIo.h"

#include <tiffio.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace png2tiff {

// ---- sinks ----

long MemorySink::read(void* data, long size) {
    // At or past the end a read gives 0 bytes, which libtiff takes as the end of the data.
    if (m_position >= m_bytes.size())
        return 0;
    const std::size_t n = std::min<std::size_t>(std::size_t(size), m_bytes.size() - m_position);
    std::memcpy(data, m_bytes.data() + m_position, n);
    m_position += n;
    return long(n);
}

long MemorySink::write(const void* data, long size) {
    // A write past the end grows the vector with zero bytes: at position 10 on 8 bytes, writing 4
    // resizes to 14, leaves bytes 8 and 9 zero and copies into 10 to 13.
    const std::size_t end = std::size_t(m_position) + std::size_t(size);
    if (end > m_bytes.size())
        m_bytes.resize(end);
    std::memcpy(m_bytes.data() + m_position, data, std::size_t(size));
    m_position = end;
    return size;
}

std::uint64_t MemorySink::seek(std::uint64_t offset, int whence) {
    // SEEK_SET keeps offset as the absolute position; a position past the end is allowed and only
    // grows the bytes on the next write.
    if (whence == SEEK_CUR)
        offset += m_position;
    else if (whence == SEEK_END)
        offset += m_bytes.size();
    m_position = offset;
    return m_position;
}

long FdSink::read(void* data, long size) {
    const ssize_t n = ::read(m_fd, data, std::size_t(size));
    return long(n);
}

long FdSink::write(const void* data, long size) {
    if (fileio::writeAll(m_fd, data, std::size_t(size)))
        return size;
    // Only the first failure is kept, so the message names the first cause rather than a later
    // one.
    if (m_failure.empty())
        m_failure = fileio::reason(errno);
    return -1;
}

std::uint64_t FdSink::seek(std::uint64_t offset, int whence) {
    const off_t position = ::lseek(m_fd, off_t(offset), whence);
    if (position < 0 && m_failure.empty())
        m_failure = std::strerror(errno);
    return std::uint64_t(position);
}

std::uint64_t FdSink::size() {
    // The size comes from seeking to the end, and the position is put back so libtiff's next read
    // or write happens where it expects.
    const off_t current = ::lseek(m_fd, 0, SEEK_CUR);
    const off_t end = ::lseek(m_fd, 0, SEEK_END);
    ::lseek(m_fd, current, SEEK_SET);
    return std::uint64_t(end);
}

// ---- libtiff handle ----

namespace {

// The handle is the sink pointer passed to TIFFClientOpenExt.
TiffSink& sinkOf(thandle_t handle) {
    return *static_cast<TiffSink*>(handle);
}
tmsize_t readProc(thandle_t h, void* data, tmsize_t size) {
    return sinkOf(h).read(data, long(size));
}
tmsize_t writeProc(thandle_t h, void* data, tmsize_t size) {
    return sinkOf(h).write(data, long(size));
}
toff_t seekProc(thandle_t h, toff_t offset, int whence) {
    return sinkOf(h).seek(offset, whence);
}
// Closing leaves the sink and its descriptor as they are.
int closeProc(thandle_t) {
    return 0;
}
toff_t sizeProc(thandle_t h) {
    return sinkOf(h).size();
}
// Returning 0 tells libtiff nothing is mapped, so it uses readProc instead.
int mapProc(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapProc(thandle_t, void*, toff_t) {}

} // namespace

TiffHandle::TiffHandle(TiffSink& sink, bool bigTiff) : m_sink(sink) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // Both handlers get this handle as their user data, so messages land in m_error; onWarning
    // drops warnings.
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, this);
    // "w8" writes BigTIFF, "w" classic TIFF.
    m_tiff = TIFFClientOpenExt("png2tiff", bigTiff ? "w8" : "w", &sink, readProc, writeProc,
                               seekProc, closeProc, sizeProc, mapProc, unmapProc, options);
    TIFFOpenOptionsFree(options);
    if (!m_tiff)
        fail("cannot start the TIFF file");
}

TiffHandle::~TiffHandle() {
    abandon();
}

int TiffHandle::onError(TIFF*, void* self, const char* module, const char* format, va_list args) {
    auto* handle = static_cast<TiffHandle*>(self);
    // Only the first error is kept, cut to 511 characters; a module of "TIFFWriteRawStrip" gives
    // "TIFFWriteRawStrip: " before the message.
    if (handle->m_error.empty()) {
        char message[512];
        std::vsnprintf(message, sizeof message, format, args);
        handle->m_error =
            (module && *module ? std::string(module) + ": " : std::string()) + message;
    }
    // A non-zero return tells libtiff the message is handled, so its global handler is not called.
    return 1;
}

void TiffHandle::fail(const std::string& what) const {
    // A sink failure is reported first: a full disk explains whatever libtiff then complained of.
    if (m_sink.failed())
        throw ConvertError("cannot write the TIFF file: " + m_sink.failure());
    throw ConvertError(what + (m_error.empty() ? std::string() : " (" + m_error + ")"));
}

void TiffHandle::finish() {
    check(TIFFWriteDirectory(m_tiff) != 0, "cannot write the TIFF directory");
    TIFFClose(m_tiff);
    m_tiff = nullptr;
    // The directory and data are flushed during TIFFClose, so errors or sink failures raised there
    // are caught only by checking again afterwards.
    check(true, "cannot finish the TIFF file");
}

void TiffHandle::abandon() {
    // TIFFCleanup frees the handle without flushing; with m_tiff null, the destructor after
    // finish() or abandon() does nothing more.
    if (m_tiff)
        TIFFCleanup(m_tiff);
    m_tiff = nullptr;
}

// ---- tags ----

void setFields(TiffHandle& handle, const Plan& plan, const ImageFields& image, std::uint32_t height,
               std::uint32_t rowsPerStrip) {
    TIFF* t = handle.get();
    bool ok = TIFFSetField(t, TIFFTAG_IMAGEWIDTH, image.width) &&
              TIFFSetField(t, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, plan.bitsPerSample) &&
              TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, plan.samplesPerPixel) &&
              TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(t, TIFFTAG_PHOTOMETRIC, plan.photometric) &&
              TIFFSetField(t, TIFFTAG_COMPRESSION, plan.compression);
    // The codec's own tags are valid only once the codec is chosen.
    if (ok && plan.predictor)
        ok = TIFFSetField(t, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    if (ok && plan.compression == COMPRESSION_CCITTFAX3)
        ok = TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, std::uint32_t(plan.group3Options));
    if (ok && plan.compression == COMPRESSION_JPEG) {
        ok = TIFFSetField(t, TIFFTAG_JPEGQUALITY, 75);
        if (ok && plan.jpegYCbCr) {
            static float referenceBlackWhite[6] = {0, 255, 128, 255, 128, 255};
            // JPEGCOLORMODE_RGB has libtiff's codec take RGB samples and convert them to YCbCr
            // itself, subsampling chroma 2 by 2.
            ok = TIFFSetField(t, TIFFTAG_YCBCRSUBSAMPLING, 2, 2) &&
                 TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) &&
                 TIFFSetField(t, TIFFTAG_REFERENCEBLACKWHITE, referenceBlackWhite);
        }
    }
    if (ok)
        ok = TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    if (ok && plan.alpha) {
        std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        ok = TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    if (ok && !plan.colormap.empty()) {
        // The colormap holds three planes of n entries, red then green then blue: 768 values for
        // 256 colours give planes at 0, 256 and 512.
        const std::size_t n = plan.colormap.size() / 3;
        auto* map = const_cast<std::uint16_t*>(plan.colormap.data());
        ok = TIFFSetField(t, TIFFTAG_COLORMAP, map, map + n, map + 2 * n);
    }
    // A handle with wholeFile false gets no resolution, ICC profile or Software tag.
    if (ok && image.wholeFile && image.hasResolution)
        ok = TIFFSetField(t, TIFFTAG_XRESOLUTION, image.resX) &&
             TIFFSetField(t, TIFFTAG_YRESOLUTION, image.resY) &&
             TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, image.resolutionUnit);
    if (ok && image.wholeFile && plan.keepIcc && image.icc)
        ok = TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(image.icc->size()),
                          image.icc->data());
    if (ok && image.wholeFile)
        ok = TIFFSetField(t, TIFFTAG_SOFTWARE, "png2tiff");
    handle.check(ok, "cannot set the TIFF tags");
}

void setTexts(TiffHandle& handle, const PngText& text) {
    TIFF* t = handle.get();
    bool ok = true;
    const std::pair<ttag_t, const std::string*> fields[] = {
        {TIFFTAG_IMAGEDESCRIPTION, &text.description},
        {TIFFTAG_ARTIST, &text.artist},
        {TIFFTAG_COPYRIGHT, &text.copyright},
        {TIFFTAG_DATETIME, &text.dateTime},
    };
    // An empty text leaves its tag unset, and once a set fails the rest are skipped.
    for (const auto& [tag, value] : fields)
        if (ok && !value->empty())
            ok = TIFFSetField(t, tag, value->c_str());
    if (ok && !text.xmp.empty())
        ok = TIFFSetField(t, TIFFTAG_XMLPACKET, std::uint32_t(text.xmp.size()), text.xmp.data());
    handle.check(ok, "cannot set the TIFF text tags");
}

} // namespace png2tiff
