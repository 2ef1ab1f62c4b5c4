// Writing the TIFF: the file (or memory) behind a libtiff handle, the tags
// of a plan, and strips compressed on several threads and written in order.
#pragma once

#include "Lzw.h"
#include "Plan.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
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
    bool wholeFile = true; // false for a strip's scratch TIFF: no resolution, profile or name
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

// Whether png2tiff compresses the plan's strips itself (LZW, with or
// without the predictor) rather than through libtiff's codec.
bool compressesItself(const Plan& plan);

// Compresses one strip of rows for such a plan into out. The predictor
// works on the samples in place.
void compressStrip(const Plan& plan, std::size_t rowBytes, std::uint32_t rows,
                   std::uint8_t* samples, LzwEncoder& lzw, std::vector<std::uint8_t>& out);
// The same for the next rows of a strip that lzw has started.
void addRows(const Plan& plan, std::size_t rowBytes, std::uint32_t rows, std::uint8_t* samples,
             LzwEncoder& lzw);

// Compresses strips on worker threads and writes them, in order, as raw strips.
class StripWriter {
  public:
    // At most maxBytesInFlight bytes of samples wait to be compressed and
    // written, but always one strip.
    StripWriter(TiffHandle& out, const Plan& plan, const ImageFields& image, int threads,
                std::size_t maxBytesInFlight = 8u << 20);
    ~StripWriter();

    // A buffer for the next strip's samples, recycled where possible.
    std::vector<std::uint8_t> takeBuffer();
    // Hands over strip number index (strips come in order) of the given rows.
    void submit(std::vector<std::uint8_t> samples, std::uint32_t rows);
    // Waits for every strip and writes the rest. Throws ConvertError on failure.
    void finish();

  private:
    struct Job {
        std::uint32_t index = 0, rows = 0;
        std::vector<std::uint8_t> samples, encoded, jpegTables;
        bool done = false;
        std::string error;
    };
    // What a thread keeps from one strip to the next.
    struct Scratch {
        MemorySink memory; // the small TIFF libtiff compresses a strip into
        LzwEncoder lzw;
    };
    void work();
    void encode(Job& job, Scratch& scratch) const;
    Scratch m_scratch; // for strips compressed on the calling thread
    void writeReady(bool waitForOne);
    void write(Job& job);

    TiffHandle& m_out;
    const Plan& m_plan;
    ImageFields m_image;
    std::uint32_t m_nextIndex = 0;
    std::size_t m_maxInFlight = 1;
    bool m_jpegTablesSet = false;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Job>> m_inOrder; // submitted, not yet written
    std::queue<Job*> m_waiting;                 // submitted, not yet taken by a worker
    std::vector<std::vector<std::uint8_t>> m_spare;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};

} // namespace png2tiff
