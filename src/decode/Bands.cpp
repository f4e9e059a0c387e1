#include "decode/Bands.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "bitmap/BitmapHeaders.h"
#include "decode/BlockReader.h"
#include "decode/PictureTally.h"
#include "decode/RgbaHash.h"
#include "decode/UncompressedRows.h"
#include "decode/ZeroedBlock.h"

namespace qbs {

namespace {

constexpr uint64_t kBandPixels = uint64_t{1} << 18;  // 1 MiB of RGBA
constexpr uint64_t kLeastBandedBytes = uint64_t{4} << 20;

// A thread of a picture's own costs before it pays: its start, its reader, its tally and color
// bitset zeroed and merged at the end. Measured in whole processes, many threads on 20 MB took
// longer than a few: one more thread for each 4 MiB of pixel data.
uint32_t BandThreadsFor(uint64_t pixelBytes, uint32_t lent) {
    const uint64_t wanted = 1 + pixelBytes / kLeastBandedBytes;
    const uint32_t most = lent < kMaxBandThreads ? lent : kMaxBandThreads;
    return wanted < most ? static_cast<uint32_t>(wanted) : most;
}

// Where a band's tally hands its rows: the band's block, rows in the hash's order.
class BandBlock : public RowSink {
public:
    BandBlock(uint32_t width, uint32_t height) : width_(width), height_(height) {}

    void Start(uint8_t* rgba, uint64_t firstRow) {
        rgba_ = rgba;
        firstRow_ = firstRow;
    }
    void Row(uint32_t y, uint32_t x, const uint8_t* rgba, uint32_t count) override {
        const uint64_t row = uint64_t{height_} - 1 - y - firstRow_;
        std::memcpy(rgba_ + 4 * (row * width_ + x), rgba, 4 * std::size_t{count});
    }

private:
    uint64_t width_;
    uint64_t height_;
    uint8_t* rgba_ = nullptr;
    uint64_t firstRow_ = 0;
};

// One thread's part: it decodes the bands it takes, one after the other, into their blocks.
struct Worker {
    Worker(BitmapStream& bitmap, const PixelFormat& format, uint32_t width, uint32_t height)
        : block(width, height),
          tally(format, width, height, &block),
          reader(bitmap, format.pixelDataOffset, format.fileLength, true) {}

    bool ready() const { return tally.ready() && reader.ready(); }

    BandBlock block;
    PictureTally tally;
    BlockReader reader;
    bool cutShort = false;
    bool lost = false;
};

// The bands, the threads' shared state and the hash. The workers are made up front, on the
// caller's thread: in a fresh process, mappings made on threads side by side wait for the others'
// page faults, and made so they took longer than the work. A task takes one when it starts, and
// only while bands are left; the memory a worker touches (its reader's block, its colors) is
// touched only once a thread has taken it, so that tasks the caller runs one after another touch
// one worker's. A band's block comes from those that bands hashed have freed, and no more bands
// are in flight (taken and not yet hashed) than two more than the workers taken: one worker
// needs two blocks at most, and memory stays the bound the header states. Bands are taken in order, so the lowest band not yet hashed is always being
// decoded by a thread that waits for nothing: no thread waits for ever, however the caller runs
// the tasks. Whichever thread finishes the band the hash waits for hashes it and every finished
// one after it.
class BandPlan {
public:
    BandPlan(BitmapStream& bitmap, const PixelFormat& format, uint32_t width, uint32_t height,
             uint32_t threads, RowSink* sink)
        : format_(format),
          width_(width),
          height_(height),
          rowsEach_(static_cast<uint32_t>(kBandPixels / width)),
          bands_((height - 1) / rowsEach_ + 1),
          // A band holds at most kBandPixels (a row is never wider, see DecodesInBands), so its
          // block's 1 MiB, and the 18 blocks at most, fit a 32-bit size_t.
          blockBytes_(4 * std::size_t{width} * rowsEach_),
          sink_(sink),
          // Fresh memory costs a fault a page as it is first touched, and the faults of threads
          // side by side wait for each other: the blocks are carved from one reservation that
          // the kernel may back with huge pages, and only those in use are ever touched.
          blocksBytes_(blockBytes_ * (threads + 2)),
          blocks_(static_cast<uint8_t*>(AllocateZeroedBlock(blocksBytes_))),
          blockOf_(bands_, nullptr),
          done_(bands_, 0) {
        workers_.reserve(threads);
        freeBlocks_.reserve(threads + 2);
        for (uint32_t i = 0; i < threads && blocks_ != nullptr; ++i) {
            Worker* worker = new (std::nothrow) Worker(bitmap, format, width, height);
            if (worker == nullptr || !worker->ready()) {
                delete worker;
                break;  // fewer threads, or none
            }
            workers_.push_back(worker);
        }
    }
    ~BandPlan() {
        for (Worker* worker : workers_) delete worker;
        FreeZeroedBlock(blocks_, blocksBytes_);
    }

    bool ready() const { return !workers_.empty(); }
    BandPlan(const BandPlan&) = delete;
    BandPlan& operator=(const BandPlan&) = delete;

    uint32_t threads() const { return static_cast<uint32_t>(workers_.size()); }

    static void Run(void* plan, uint32_t) { static_cast<BandPlan*>(plan)->RunTask(); }

    // Every band decoded and hashed, and every color kept: else the memory ran out somewhere.
    bool lost() const {
        bool lost = hashed_ != bands_;
        for (uint32_t i = 0; i < joined_; ++i) {
            lost = lost || workers_[i]->lost || !workers_[i]->tally.colorsExact();
        }
        return lost;
    }

    // The counts of the workers taken merged into the first one's, its facts and the hash; not
    // when lost.
    void Finish(DecodedFacts& facts) {
        PictureTally& whole = workers_[0]->tally;
        bool cutShort = false;
        for (uint32_t i = 0; i < joined_; ++i) {
            if (i != 0) whole.Merge(workers_[i]->tally);
            cutShort = cutShort || workers_[i]->cutShort;
        }
        whole.Finish(facts);
        facts.hashed = true;
        hash_.Digest(&facts.hashHigh, &facts.hashLow);
        if (cutShort) {
            facts.status = DecodeStatus::kPartial;
            facts.reason = "the pixel data ends before the last row";
        }
    }

private:
    uint32_t RowsOf(uint32_t band) const {
        const uint64_t left = height_ - uint64_t{band} * rowsEach_;
        return left < rowsEach_ ? static_cast<uint32_t>(left) : rowsEach_;
    }

    // A worker for this task, unless every band is already taken.
    Worker* Join() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (next_ == bands_ || joined_ == workers_.size()) return nullptr;
        return workers_[joined_++];
    }

    // The next band and its block, waiting while as many bands are in flight as the workers may
    // have; false once every band is taken.
    bool TakeBand(uint32_t* band, uint8_t** block) {
        std::unique_lock<std::mutex> lock(mutex_);
        free_.wait(lock, [this] {
            return next_ == bands_ || next_ - hashed_ < joined_ + 2;
        });
        if (next_ == bands_) return false;
        if (!freeBlocks_.empty()) {
            *block = freeBlocks_.back();
            freeBlocks_.pop_back();
        } else {
            // Fewer in flight than the workers taken + 2, so fewer blocks than that are in use.
            *block = blocks_ + blockBytes_ * blocksUsed_++;
        }
        *band = next_++;
        blockOf_[*band] = *block;
        return true;
    }

    void RunTask() {
        Worker* worker = Join();
        if (worker == nullptr) return;
        uint32_t band = 0;
        uint8_t* block = nullptr;
        while (TakeBand(&band, &block)) {
            const uint64_t first = uint64_t{band} * rowsEach_;
            worker->block.Start(block, first);
            worker->tally.MoveToRow(first);
            const RowsRead read = DecodeRowBand(worker->reader, format_, width_, height_, first,
                                                RowsOf(band), worker->tally);
            worker->cutShort = worker->cutShort || read.cutShort;
            worker->lost = worker->lost || !read.ready;
            HashInOrder(band);
        }
    }

    void HashInOrder(uint32_t band) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_[band] = 1;
        if (hashing_) return;
        hashing_ = true;
        while (hashed_ < bands_ && done_[hashed_] != 0) {
            const uint32_t next = hashed_;
            lock.unlock();
            Hash(next);
            lock.lock();
            freeBlocks_.push_back(blockOf_[next]);  // reserved for two more than the tasks
            ++hashed_;
            free_.notify_all();
        }
        hashing_ = false;
    }

    void Hash(uint32_t band) {
        const uint8_t* rgba = blockOf_[band];
        const uint32_t rows = RowsOf(band);
        hash_.Add(rgba, 4 * std::size_t{width_} * rows);
        for (uint32_t row = 0; row < rows && sink_ != nullptr; ++row) {
            const uint64_t y = height_ - 1 - (uint64_t{band} * rowsEach_ + row);
            sink_->Row(static_cast<uint32_t>(y), 0, rgba + 4 * std::size_t{row} * width_, width_);
        }
    }

    const PixelFormat& format_;
    uint32_t width_;
    uint32_t height_;
    uint32_t rowsEach_;
    uint32_t bands_;
    std::size_t blockBytes_;
    RowSink* sink_;
    std::size_t blocksBytes_;
    uint8_t* blocks_;
    uint32_t blocksUsed_ = 0;
    std::vector<Worker*> workers_;
    std::vector<uint8_t*> freeBlocks_;
    std::vector<uint8_t*> blockOf_;  // of each band taken and not yet hashed
    RgbaHash hash_;
    std::mutex mutex_;
    std::condition_variable free_;
    uint32_t joined_ = 0;  // workers taken by tasks, from the first
    uint32_t next_ = 0;    // the next band to take
    uint32_t hashed_ = 0;  // bands hashed, from the first
    bool hashing_ = false;
    std::vector<uint8_t> done_;
};

}  // namespace

bool DecodesInBands(const BitmapStream& bitmap, const PixelFormat& format, uint32_t width,
                    uint32_t height, const DecodeThreads* threads) {
    if (threads == nullptr || threads->Width() < 2) return false;
    if (format.encoding != PixelEncoding::kUncompressed && format.encoding != PixelEncoding::kBitFields) {
        return false;
    }
    // At 1, 2 and 4 bits the RGBA is 8 to 32 times the file, and hashing it, which no band can do
    // beside another, is most of the work: measured, bands took longer than one thread.
    if (format.bitsPerPixel < 8) return false;
    if (!bitmap.ReadsShared() || uint64_t{width} * height > kMaxHashedPixels || width > kBandPixels) {
        return false;
    }
    const uint64_t bytes = RowStride(width, format.bitsPerPixel) * height;
    return bytes > kLeastBandedBytes && format.pixelDataOffset + bytes <= format.fileLength;
}

bool DecodeInBands(BitmapStream& bitmap, const PixelFormat& format, uint32_t width,
                   uint32_t height, DecodeThreads& threads, RowSink* sink, DecodedFacts& facts) {
    const uint32_t lent =
        BandThreadsFor(RowStride(width, format.bitsPerPixel) * height, threads.Width());
    BandPlan* plan = new (std::nothrow) BandPlan(bitmap, format, width, height, lent, sink);
    if (plan == nullptr || !plan->ready()) {
        delete plan;
        return false;
    }
    threads.RunAll(plan->threads(), BandPlan::Run, plan);
    const bool lost = plan->lost();
    if (!lost) plan->Finish(facts);
    delete plan;
    return !lost;
}

}  // namespace qbs
