#include "StripPipeline.h"

#include "Error.h"
#include "StripCodec.h"

#include <tiffio.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace png2tiff {

namespace {

// Strips of more samples than this, which only rows of over half a megabyte
// make, are compressed and written one at a time, their bytes going to the
// file in pieces as they are made: strips compressed side by side would each
// hold a strip, its compressed copy and the codec's buffer. (JPEG's strips
// are whole blocks of rows, never wide ones.)
constexpr std::size_t kStripsInTurnFrom = 512u << 10;

// The one strip of a small image is compressed on a worker while it is
// decoded, in pieces of about this much: the worker starts early and wakes
// rarely. Decoding and compressing take about as long as each other, so
// the image takes not much longer than one of them.
constexpr std::size_t kPieceBytes = 32 * 1024;
// A strip smaller than this is compressed after it is decoded: handing it
// to a worker would cost more than it saves.
constexpr std::size_t kOverlapFrom = 64 * 1024;

// The pieces in which the strips of a larger image go to the workers.
constexpr std::size_t kBandBytes = 128 * 1024;

// At most this many bytes of samples wait to be compressed and written on
// workers, but always one strip.
constexpr std::size_t kMaxBytesInFlight = 8u << 20;

// A band of rows of a strip, handed over for compressing.
struct Band {
    std::uint32_t first = 0, count = 0; // rows within the strip
    bool last = false;                  // the strip's last band
};

// A strip under way. Kept for the next strip once written, with its memory.
struct Strip {
    std::uint32_t index = 0, rows = 0;
    std::unique_ptr<std::uint8_t[]> samples;
    std::unique_ptr<StripCodec> codec; // while the strip is compressed
    std::vector<std::uint8_t> encoded; // its bytes, unless they go straight to the file
    std::vector<std::uint8_t> tables;  // the first strip's JPEG tables
    // On workers: bands handed over and not yet compressed, whether a task
    // is compressing them or they wait for one, and whether the strip is
    // compressed (or failed).
    std::deque<Band> bands;
    bool running = false;
    bool waiting = false;
    bool done = false;
    std::string error;
};

class StripPipeline {
  public:
    StripPipeline(TiffHandle& tiff, const Plan& plan, const ImageFields& image,
                  std::size_t rowBytes, bool zeroed, StripWorkers workers);
    // Waits for what workers are still doing with the strips.
    ~StripPipeline();
    StripPipeline(const StripPipeline&) = delete;
    StripPipeline& operator=(const StripPipeline&) = delete;

    void run(TiffRows& rows, std::uint32_t height);

  private:
    Strip& begin(std::uint32_t index, std::uint32_t rows);
    std::uint8_t* bandAt(Strip& strip, std::uint32_t first);
    void hand(Strip& strip, Band band);
    void compress(Strip& strip); // its bands, on any thread
    void poolTask(Strip* strip); // a pool thread's: the strip, then the waiting ones
    Strip* takeWaiting();        // with the lock held
    std::unique_ptr<StripCodec> takeCodec();
    void startCollecting(Strip& strip);
    void writeReady(bool waitForOne);
    void write(Strip& strip);
    void writeToStrip(std::uint32_t index, const std::uint8_t* data, std::size_t size);
    template <class Done> void waitHelping(std::unique_lock<std::mutex>& lock, Done done);

    TiffHandle& m_tiff;
    const Plan& m_plan;
    const ImageFields& m_image;
    std::size_t m_rowBytes;
    bool m_zeroed; // buffers start zero-filled
    StripWorkers m_workers;

    // How this file's strips go, decided once.
    bool m_onWorkers = false;      // compressed on the pool, else on the calling thread
    bool m_straightToFile = false; // the codec's bytes are written as they come
    std::uint32_t m_bandRows = 0;  // rows taken from the decoder at once
    std::size_t m_bufferBytes = 0; // a strip buffer: a whole strip on workers, else a band
    LibtiffBuffer m_libtiffBuffer = LibtiffBuffer::Strip;
    std::size_t m_maxInFlight = 1;
    bool m_tablesSet = false;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Strip>> m_inOrder; // begun, not yet written
    std::vector<std::unique_ptr<Strip>> m_spare;
    std::vector<std::unique_ptr<StripCodec>> m_codecs; // not in use
    int m_running = 0;                                 // strips a task is compressing or about to
    // Strips the pool works on at most at once, how many it does, and the
    // strips that wait for it. The file's own thread decodes at full speed
    // beside them and compresses the waiting strips itself while it waits.
    int m_poolLimit = 1;
    bool m_oneStrip = false;
    int m_onPool = 0;
    std::deque<Strip*> m_waiting;
    bool m_abandoned = false; // the file failed: tasks stop
};

StripPipeline::StripPipeline(TiffHandle& tiff, const Plan& plan, const ImageFields& image,
                             std::size_t rowBytes, bool zeroed, StripWorkers workers)
    : m_tiff(tiff), m_plan(plan), m_image(image), m_rowBytes(rowBytes), m_zeroed(zeroed),
      m_workers(workers) {
    const std::uint32_t height = image.height;
    const std::uint32_t stripRows = plan.rowsPerStrip;
    const std::size_t stripBytes = rowBytes * stripRows;
    m_oneStrip = stripRows >= height;
    const bool helped = workers.pool && workers.helpers > 0;
    const bool fax = plan.coding == StripCoding::Fax;
    const bool inTurn =
        !fax && stripBytes > kStripsInTurnFrom && plan.compression != COMPRESSION_JPEG;
    m_libtiffBuffer = inTurn ? LibtiffBuffer::Piece : LibtiffBuffer::Strip;
    m_codecs.push_back(makeStripCodec(plan, image, m_libtiffBuffer));
    m_bandRows = stripRows;
    if (fax) {
        // Coded row by row into the one strip, written out as it grows.
        m_bandRows = 1;
    } else if (inTurn) {
        // Wide strips one at a time, on this thread, their bytes written as
        // they come.
    } else if (m_oneStrip) {
        // Every small image.
        if (helped && stripBytes >= kOverlapFrom && m_codecs.front()->takesPieces() &&
            plan.coding != StripCoding::Raw) {
            m_onWorkers = true;
            m_bandRows = std::uint32_t(std::max<std::size_t>(1, kPieceBytes / rowBytes));
        }
    } else if (helped && plan.coding != StripCoding::Raw) {
        // Enough strips to keep every helper busy, as far as their samples
        // stay within the budget: very wide rows make big strips.
        m_onWorkers = true;
        // One helper fewer than the file may count on: the file's own thread
        // is one of the threads at work, and a decoding thread that shared
        // its core with the helpers would hold them all up. It compresses
        // whenever it is ahead, and the strips left at the end.
        m_poolLimit = std::max(1, workers.helpers - 1);
        const std::size_t byCount = std::size_t(workers.helpers) * 2 + 1;
        m_maxInFlight = std::clamp<std::size_t>(
            kMaxBytesInFlight / std::max<std::size_t>(1, stripBytes), 1, byCount);
        // A codec that takes a strip in pieces starts on it while the rest is
        // decoded: a helper then waits less for the first strip, and the
        // last is not compressed alone after all is decoded.
        if (m_codecs.front()->takesPieces())
            m_bandRows =
                std::uint32_t(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, stripRows));
    }
    // The file's JPEG tables must be set before its first strip is written,
    // and they are known once a strip is compressed: JPEG strips are written
    // whole.
    m_straightToFile = !m_onWorkers && plan.compression != COMPRESSION_JPEG;
    m_bufferBytes = rowBytes * (m_onWorkers ? stripRows : m_bandRows);
}

StripPipeline::~StripPipeline() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_abandoned = true;
    for (Strip* strip : m_waiting)
        strip->waiting = false;
    m_waiting.clear();
    waitHelping(lock, [this] { return m_running == 0 && m_onPool == 0; });
}

template <class Done>
void StripPipeline::waitHelping(std::unique_lock<std::mutex>& lock, Done done) {
    // Strip tasks never wait for anything, so a thread waiting for its own
    // may run any of them meanwhile; it sleeps only when none waits.
    while (!done()) {
        if (Strip* strip = takeWaiting()) {
            lock.unlock();
            compress(*strip);
            lock.lock();
            continue;
        }
        lock.unlock();
        const bool ran = m_workers.pool && m_workers.pool->runStrip();
        lock.lock();
        if (!ran && !done())
            m_changed.wait(lock);
    }
}

void StripPipeline::run(TiffRows& rows, std::uint32_t height) {
    const std::uint32_t stripRows = m_plan.rowsPerStrip;
    std::uint32_t index = 0;
    for (std::uint32_t y = 0; y < height; y += stripRows, ++index) {
        const std::uint32_t count = std::min(stripRows, height - y);
        Strip& strip = begin(index, count);
        for (std::uint32_t first = 0; first < count; first += m_bandRows) {
            const std::uint32_t n = std::min(m_bandRows, count - first);
            rows.make(y + first, n, bandAt(strip, first));
            hand(strip, Band{first, n, first + n == count});
        }
        writeReady(false);
    }
    while (!m_inOrder.empty())
        writeReady(true);
}

Strip& StripPipeline::begin(std::uint32_t index, std::uint32_t rows) {
    while (m_inOrder.size() >= m_maxInFlight)
        writeReady(true);
    std::unique_ptr<Strip> strip;
    if (!m_spare.empty()) {
        strip = std::move(m_spare.back());
        m_spare.pop_back();
    } else {
        strip = std::make_unique<Strip>();
        strip->samples.reset(m_zeroed ? new std::uint8_t[m_bufferBytes]()
                                      : new std::uint8_t[m_bufferBytes]);
    }
    strip->index = index;
    strip->rows = rows;
    strip->encoded.clear();
    strip->tables.clear();
    strip->done = false;
    strip->error.clear();
    Strip& begun = *strip;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inOrder.push_back(std::move(strip));
    return begun;
}

std::uint8_t* StripPipeline::bandAt(Strip& strip, std::uint32_t first) {
    // On workers the strip's rows gather in its buffer; else each band is
    // compressed before the next is decoded into the same place.
    return strip.samples.get() + (m_onWorkers ? m_rowBytes * first : 0);
}

std::unique_ptr<StripCodec> StripPipeline::takeCodec() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_codecs.empty()) {
            std::unique_ptr<StripCodec> codec = std::move(m_codecs.back());
            m_codecs.pop_back();
            return codec;
        }
    }
    return makeStripCodec(m_plan, m_image, m_libtiffBuffer);
}

// The strip's codec hands its bytes to the strip, to be written in order.
void StripPipeline::startCollecting(Strip& strip) {
    strip.codec->start(strip.rows, [&strip](const std::uint8_t* data, std::size_t size) {
        strip.encoded.insert(strip.encoded.end(), data, data + size);
    });
}

void StripPipeline::hand(Strip& strip, Band band) {
    if (!m_onWorkers) {
        if (!strip.codec) {
            strip.codec = takeCodec();
            if (m_straightToFile)
                strip.codec->start(strip.rows, [this, index = strip.index](const std::uint8_t* data,
                                                                           std::size_t size) {
                    writeToStrip(index, data, size);
                });
            else
                startCollecting(strip);
        }
        strip.codec->add(bandAt(strip, band.first), band.count);
        if (band.last) {
            strip.codec->finish();
            strip.tables = strip.codec->tables();
            m_codecs.push_back(std::move(strip.codec));
            strip.done = true;
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (strip.done)
            return; // it failed
        strip.bands.push_back(band);
        if (strip.running || strip.waiting)
            return; // the task compressing it takes this band too
        if (m_onPool >= m_poolLimit) {
            strip.waiting = true;
            m_waiting.push_back(&strip);
            return;
        }
        strip.running = true;
        ++m_running;
        ++m_onPool;
    }
    // Many strips are compressed beside the decoding by helpers; the pieces
    // of a small image's one strip only by a thread that is there anyway.
    m_workers.pool->postStrip([this, &strip] { poolTask(&strip); },
                              m_oneStrip ? WorkerPool::StripThread::Any
                                         : WorkerPool::StripThread::Helper);
}

Strip* StripPipeline::takeWaiting() {
    if (m_waiting.empty() || m_abandoned)
        return nullptr;
    Strip* strip = m_waiting.front();
    m_waiting.pop_front();
    strip->waiting = false;
    strip->running = true;
    ++m_running;
    return strip;
}

void StripPipeline::poolTask(Strip* strip) {
    for (;;) {
        compress(*strip);
        std::lock_guard<std::mutex> lock(m_mutex);
        strip = takeWaiting();
        if (!strip) {
            --m_onPool;
            m_changed.notify_all();
            return; // the pipeline may be gone once the lock is let go
        }
    }
}

void StripPipeline::compress(Strip& strip) {
    for (;;) {
        Band band;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_abandoned)
                strip.bands.clear();
            if (strip.bands.empty()) {
                strip.running = false;
                --m_running;
                m_changed.notify_all();
                return;
            }
            band = strip.bands.front();
            strip.bands.pop_front();
        }
        try {
            if (!strip.codec) {
                strip.codec = takeCodec();
                startCollecting(strip);
            }
            strip.codec->add(bandAt(strip, band.first), band.count);
            if (band.last) {
                strip.codec->finish();
                strip.tables = strip.codec->tables();
            }
        } catch (const std::exception& e) {
            std::lock_guard<std::mutex> lock(m_mutex);
            strip.error = e.what();
            strip.codec.reset(); // in no state to go on
            strip.bands.clear();
            band.last = true;
        }
        if (band.last) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (strip.codec)
                m_codecs.push_back(std::move(strip.codec));
            strip.done = true;
            strip.running = false;
            --m_running;
            m_changed.notify_all();
            return;
        }
    }
}

void StripPipeline::writeReady(bool waitForOne) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (waitForOne)
        waitHelping(lock, [this] { return m_inOrder.empty() || m_inOrder.front()->done; });
    while (!m_inOrder.empty() && m_inOrder.front()->done) {
        std::unique_ptr<Strip> strip = std::move(m_inOrder.front());
        m_inOrder.pop_front();
        lock.unlock();
        write(*strip);
        lock.lock();
        m_spare.push_back(std::move(strip));
    }
}

void StripPipeline::write(Strip& strip) {
    if (!strip.error.empty())
        throw ConvertError(strip.error);
    if (!strip.tables.empty() && !m_tablesSet) {
        // Every strip was made with the same tables; the file keeps one copy.
        m_tiff.check(TIFFSetField(m_tiff.get(), TIFFTAG_JPEGTABLES,
                                  std::uint32_t(strip.tables.size()), strip.tables.data()),
                     "cannot set the JPEG tables");
        m_tablesSet = true;
    }
    if (!m_straightToFile)
        writeToStrip(strip.index, strip.encoded.data(), strip.encoded.size());
}

void StripPipeline::writeToStrip(std::uint32_t index, const std::uint8_t* data, std::size_t size) {
    if (size > 0)
        m_tiff.check(TIFFWriteRawStrip(m_tiff.get(), index, const_cast<std::uint8_t*>(data),
                                       tmsize_t(size)) != -1,
                     "cannot write a strip");
}

} // namespace

void writeStrips(TiffRows& rows, TiffHandle& tiff, const Plan& plan, const ImageFields& image,
                 StripWorkers workers) {
    StripPipeline pipeline(tiff, plan, image, rows.rowBytes(), rows.endsWithinAByte(), workers);
    pipeline.run(rows, image.height);
}

} // namespace png2tiff
