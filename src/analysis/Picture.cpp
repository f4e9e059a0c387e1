#include "analysis/Picture.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "analysis/Options.h"

namespace qbs {

Picture::~Picture() {
    if (owned_) std::free(pixels_);
}

void Picture::Prepare(const qbs_options& options, const BitmapAnalysis& record) {
    options_ = &options;
    record_ = &record;
}

bool Picture::Ready() {
    if (started_) return pixels_ != nullptr;
    started_ = true;
    // The decoder hands over only a picture within the pixel limit, whose columns and rows are
    // each below 2^31; four bytes a pixel must still fit in memory's reach.
    const uint64_t columns = PictureColumns(record_->declared);
    const uint64_t rows = PictureRows(record_->declared);
    const uint64_t pixels = columns * rows;
    if (pixels > std::numeric_limits<std::size_t>::max() / 4) {
        status_ = QBS_ERROR_OUT_OF_MEMORY;
        return false;
    }
    const std::size_t bytes = static_cast<std::size_t>(pixels) * 4;
    if (options_->picture == QBS_PICTURE_BUFFER) {
        if (bytes > options_->capacity) {
            status_ = QBS_ERROR_BUFFER_TOO_SMALL;
            return false;
        }
        pixels_ = static_cast<uint8_t*>(options_->buffer);
    } else {
        pixels_ = static_cast<uint8_t*>(std::malloc(bytes));
        owned_ = pixels_ != nullptr;
        if (pixels_ == nullptr) {
            status_ = QBS_ERROR_OUT_OF_MEMORY;
            return false;
        }
    }
    width_ = static_cast<uint32_t>(columns);
    return true;
}

void Picture::Row(uint32_t y, uint32_t x, const uint8_t* rgba, uint32_t count) {
    if (!Ready()) return;
    std::memcpy(pixels_ + (uint64_t{y} * width_ + x) * 4, rgba, std::size_t{count} * 4);
    received_ += count;
}

void Picture::Paint(uint32_t y, uint32_t x, const uint8_t rgba[4]) {
    if (status_ != QBS_OK || x >= width_ || y >= height_) return;
    std::memcpy(pixels_ + (uint64_t{y} * width_ + x) * 4, rgba, 4);
}

void Picture::Finish(const qbs_options& options, const BitmapAnalysis& record) {
    if (options.picture == QBS_PICTURE_NONE) return;  // QBS_ERROR_NOT_ANALYZED
    if (!record.hasDecoded) {
        // A bitmap that failed is decoded only where its header could still be read as it
        // declares itself (one shorter than the report's 40 bytes); else headers only.
        if (record.failure != Failure::kNone) status_ = QBS_ERROR_NO_PICTURE;
        return;  // QBS_ERROR_NOT_ANALYZED
    }
    if (record.decoded.status == DecodeStatus::kNotDecoded) {
        status_ = QBS_ERROR_NO_PICTURE;
        return;
    }
    const uint64_t columns = PictureColumns(record.declared);
    const uint64_t rows = PictureRows(record.declared);
    width_ = static_cast<uint32_t>(columns);
    height_ = static_cast<uint32_t>(rows);
    if (columns * rows > options.pixelLimit) {
        status_ = QBS_ERROR_PICTURE_TOO_LARGE;
    } else if (started_ && pixels_ == nullptr) {
        // status_ tells why the buffer was not had
    } else if (received_ != columns * rows) {
        status_ = QBS_ERROR_NO_PICTURE;  // counted but not handed over
    } else {
        status_ = QBS_OK;
    }
    if (status_ != QBS_OK && status_ != QBS_ERROR_PICTURE_TOO_LARGE &&
        status_ != QBS_ERROR_BUFFER_TOO_SMALL) {
        width_ = height_ = 0;
    }
    // A picture not handed out whole is not handed out at all.
    if (status_ != QBS_OK && owned_) {
        std::free(pixels_);
        owned_ = false;
    }
    if (status_ != QBS_OK) pixels_ = nullptr;
}

}  // namespace qbs
