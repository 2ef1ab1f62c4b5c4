// The TIFF file through libtiff: the bytes behind a handle (a file, memory,
// or a strip codec's output), the handle itself, and the tags of a plan.
#pragma once

#include "Plan.h"

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

typedef struct tiff TIFF;

namespace png2tiff {

// The bytes behind a libtiff handle. Write failures are remembered, so a
// full disk is noticed even where libtiff itself does not say so.
class TiffSink {
  public:
    virtual ~TiffSink() = default;
    virtual long read(void* data, long size) = 0;
    virtual long write(const void* data, long size) = 0;
    virtual std::uint64_t seek(std::uint64_t offset, int whence) = 0;
    virtual std::uint64_t size() = 0;
    bool failed() const { return !m_failure.empty(); }
    const std::string& failure() const { return m_failure; }

  protected:
    std::string m_failure;
};

class MemorySink : public TiffSink {
  public:
    long read(void* data, long size) override;
    long write(const void* data, long size) override;
    std::uint64_t seek(std::uint64_t offset, int whence) override;
    std::uint64_t size() override { return m_bytes.size(); }
    std::vector<std::uint8_t>& bytes() { return m_bytes; }
    void clear() {
        m_bytes.clear();
        m_position = 0;
    }

  private:
    std::vector<std::uint8_t> m_bytes;
    std::uint64_t m_position = 0;
};

class FdSink : public TiffSink {
  public:
    explicit FdSink(int fd) : m_fd(fd) {}
    long read(void* data, long size) override;
    long write(const void* data, long size) override;
    std::uint64_t seek(std::uint64_t offset, int whence) override;
    std::uint64_t size() override;

  private:
    int m_fd;
};

// A libtiff handle over a sink, with errors collected instead of printed.
class TiffHandle {
  public:
    TiffHandle(TiffSink& sink, bool bigTiff);
    ~TiffHandle();
    TiffHandle(const TiffHandle&) = delete;
    TiffHandle& operator=(const TiffHandle&) = delete;

    TIFF* get() const { return m_tiff; }
    // Throws ConvertError with libtiff's or the sink's message.
    [[noreturn]] void fail(const std::string& what) const;
    void check(bool ok, const std::string& what) const {
        if (!ok || !m_error.empty() || m_sink.failed())
            fail(what);
    }
    // Writes the directory and flushes; the handle is finished afterwards.
    void finish();
    // Frees the handle without writing anything more.
    void abandon();

  private:
    static int onError(TIFF*, void* self, const char* module, const char* format, va_list args);
    static int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

    TiffSink& m_sink;
    TIFF* m_tiff = nullptr;
    std::string m_error;
};

struct ImageFields {
    std::uint32_t width = 0, height = 0;
    bool wholeFile = true; // false for a strip codec's handle: no resolution, profile or name
    bool hasResolution = false;
    double resX = 0, resY = 0;
    std::uint16_t resolutionUnit = 1;
    const std::vector<std::uint8_t>* icc = nullptr;
};

// Sets every tag of the plan for an image of the given height.
void setFields(TiffHandle& tiff, const Plan& plan, const ImageFields& image, std::uint32_t height,
               std::uint32_t rowsPerStrip);

// The PNG's texts in the TIFF's places for them, as UTF-8: ImageDescription,
// Artist, Copyright, DateTime and the XMP packet (tag 700).
void setTexts(TiffHandle& tiff, const PngText& text);

} // namespace png2tiff
