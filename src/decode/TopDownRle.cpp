#include "decode/TopDownRle.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "decode/PaletteTable.h"
#include "decode/RgbaHash.h"

namespace qbs {

namespace {

// The most pixels of a segment: 1 MiB of RGBA.
constexpr uint64_t kSegmentPixels = uint64_t{1} << 18;

// The picture cut into segments in the stream's order: groups of whole rows, or, where a row is
// wider than a segment, pieces of one row. A picture of kMaxHashedPixels has at most 2,049: a
// group is at least half full, and so is a row's pieces but its last.
class Segments {
public:
    Segments(uint64_t width, uint64_t height)
        : width_(width),
          height_(height),
          rowsEach_(width <= kSegmentPixels ? kSegmentPixels / width : 1),
          columnsEach_(width <= kSegmentPixels ? width : kSegmentPixels),
          pieces_((width + columnsEach_ - 1) / columnsEach_),
          groups_((height + rowsEach_ - 1) / rowsEach_) {}

    uint64_t groups() const { return groups_; }
    uint64_t pieces() const { return pieces_; }  // of each group
    uint64_t count() const { return groups_ * pieces_; }
    uint64_t largest() const { return (rowsEach_ < height_ ? rowsEach_ : height_) * columnsEach_; }

    uint64_t FirstRow(uint64_t group) const { return group * rowsEach_; }
    uint64_t RowsOf(uint64_t group) const {
        const uint64_t left = height_ - FirstRow(group);
        return left < rowsEach_ ? left : rowsEach_;
    }
    uint64_t FirstColumn(uint64_t piece) const { return piece * columnsEach_; }
    uint64_t ColumnsOf(uint64_t piece) const {
        const uint64_t left = width_ - FirstColumn(piece);
        return left < columnsEach_ ? left : columnsEach_;
    }
    // The first pixel of segment k, counted in the stream's order; past the last, the picture's
    // end.
    uint64_t StartOf(uint64_t k) const {
        if (k >= count()) return width_ * height_;
        return FirstRow(k / pieces_) * width_ + FirstColumn(k % pieces_);
    }

private:
    uint64_t width_, height_;
    uint64_t rowsEach_, columnsEach_;
    uint64_t pieces_, groups_;
};

// Where the codes that reach a segment start, and the offset where they end: no code from the
// end on lands a pixel in it.
struct Mark {
    RleCursor begin;
    uint64_t end;
};

// The first pass's marks. A segment's codes start at the last code whose cursor is at or before
// its first pixel (a code lands pixels from its cursor on) and end at the first code whose cursor
// is past its last.
class Plan {
public:
    Plan(const Segments& segments, uint64_t width, uint64_t height, uint64_t start)
        : segments_(segments),
          width_(width),
          height_(height),
          count_(segments.count()),
          // At most 2,049 segments (see Segments): any size_t holds the count.
          marks_(new (std::nothrow) Mark[static_cast<std::size_t>(count_)]),
          previous_{start, 0, 0, 0},
          nextStart_(segments.StartOf(0)) {}
    ~Plan() { delete[] marks_; }
    Plan(const Plan&) = delete;
    Plan& operator=(const Plan&) = delete;

    bool ready() const { return marks_ != nullptr; }
    const Mark& operator[](uint64_t k) const { return marks_[k]; }
    uint64_t end() const { return end_; }  // where the first pass stopped reading

    void AtCode(const RleCursor& at) {
        const uint64_t x = at.x < width_ ? at.x : width_;
        const uint64_t cursor = at.row < height_ ? at.row * width_ + x : width_ * height_;
        while (next_ < count_ && cursor >= nextStart_) {
            marks_[next_].begin = cursor == nextStart_ ? at : previous_;
            if (next_ > 0) marks_[next_ - 1].end = at.offset;
            nextStart_ = segments_.StartOf(++next_);
        }
        previous_ = at;
    }

    // A code cut short by the stream's end can land pixels in segments that no cursor reached;
    // they begin at that code and end where the stream did.
    void AtEnd(uint64_t offset) {
        if (next_ > 0) marks_[next_ - 1].end = offset;
        for (; next_ < count_; ++next_) marks_[next_] = {previous_, offset};
        end_ = offset;
    }

private:
    const Segments& segments_;
    uint64_t width_, height_;
    uint64_t count_;
    Mark* marks_;
    RleCursor previous_;
    uint64_t next_ = 0;  // the first segment not yet reached
    uint64_t nextStart_;
    uint64_t end_ = 0;
};

// The pixels of one segment, in the stream's order, into a block of RGBA: the rest of the
// picture passes through it uncounted.
class Band {
public:
    Band(const PixelFormat& format, uint8_t* rgba) : rgba_(rgba), lut_(format) {}

    // Pixels [first, end) of the stream, unset to begin with; placed pixels lie behind the cursor.
    void Start(uint64_t first, uint64_t end, uint64_t placed) {
        first_ = first;
        end_ = end;
        placed_ = placed;
        std::memset(rgba_, 0, static_cast<std::size_t>(4 * (end_ - first_)));  // a segment's 1 MiB
    }

    void Unset(uint64_t count) { placed_ += count; }
    void IndexedRun(uint8_t index, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Put(lut_[index]);
    }
    void IndexedPixels(const uint8_t* indices, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Put(lut_[indices[i]]);
    }
    void Run(const uint8_t rgba[4], uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Put(rgba);
    }
    void Pixels(const uint8_t* rgba, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) Put(rgba + 4 * std::size_t{i});
    }

private:
    void Put(const uint8_t* rgba) {
        if (placed_ >= first_ && placed_ < end_) {
            std::memcpy(rgba_ + 4 * (placed_ - first_), rgba, 4);
        }
        ++placed_;
    }

    uint8_t* rgba_;
    uint64_t first_ = 0, end_ = 0;
    uint64_t placed_ = 0;
    PaletteTable lut_;
};

// The second pass: the groups from the bottom up, each row of a group from its last, the pieces
// of a row from the left, as the hash takes them.
bool HashSegments(BlockReader& reader, const PixelFormat& format, uint32_t width, uint32_t height,
                  const Segments& segments, const Plan& plan, RowSink* sink, uint64_t* high,
                  uint64_t* low) {
    // A segment's RGBA is 1 MiB at most.
    uint8_t* rgba = static_cast<uint8_t*>(std::malloc(static_cast<std::size_t>(4 * segments.largest())));
    Band* band = rgba == nullptr ? nullptr : new (std::nothrow) Band(format, rgba);
    if (band == nullptr) {
        std::free(rgba);
        return false;
    }
    NoMarks none;
    RgbaHash hash;
    for (uint64_t group = segments.groups(); group-- > 0;) {
        const uint64_t firstRow = segments.FirstRow(group);
        const uint64_t rows = segments.RowsOf(group);
        for (uint64_t piece = 0; piece < segments.pieces(); ++piece) {
            const uint64_t k = group * segments.pieces() + piece;
            const Mark& mark = plan[k];
            band->Start(segments.StartOf(k), segments.StartOf(k + 1), mark.begin.placed);
            reader.Restart(mark.begin.offset, mark.end);
            RleDecoder<Band> decoder(reader, format, width, height, *band, none);
            decoder.StartAt(mark.begin);
            (void)decoder.Decode();
            const uint64_t x = segments.FirstColumn(piece);
            const uint64_t columns = segments.ColumnsOf(piece);
            for (uint64_t row = rows; row-- > 0;) {
                const uint8_t* pixels = rgba + 4 * row * columns;
                hash.Add(pixels, static_cast<std::size_t>(4 * columns));
                if (sink != nullptr) {
                    sink->Row(static_cast<uint32_t>(firstRow + row), static_cast<uint32_t>(x),
                              pixels, static_cast<uint32_t>(columns));
                }
            }
        }
    }
    delete band;
    std::free(rgba);
    if (reader.lost()) return false;
    hash.Digest(high, low);
    return true;
}

}  // namespace

RleRead DecodeTopDownRle(BlockReader& reader, const PixelFormat& format, uint32_t width,
                         uint32_t height, PictureTally& tally, RowSink* sink, TopDownHash* hash) {
    // Without a hash to make, no segment is marked.
    const Segments segments(width, hash != nullptr ? height : 0);
    Plan plan(segments, width, height, format.pixelDataOffset);
    RleDecoder<PictureTally, Plan> decoder(reader, format, width, height, tally, plan);
    const RleRead read = decoder.Decode();
    if (hash == nullptr) return read;
    *hash = TopDownHash{};
    if (!plan.ready() || reader.lost()) {
        hash->outOfMemory = true;
    } else if (!reader.ReadsAgain(plan.end())) {
        hash->unheld = true;
    } else {
        hash->hashed = HashSegments(reader, format, width, height, segments, plan, sink,
                                    &hash->high, &hash->low);
        hash->outOfMemory = !hash->hashed;  // every other way not to hash is told above
    }
    return read;
}

}  // namespace qbs
