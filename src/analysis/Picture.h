// The decoded picture an analysis hands out: the decoder's pieces of rows placed top row first,
// into the caller's buffer or one of the analysis' own.
#ifndef QBS_ANALYSIS_PICTURE_H
#define QBS_ANALYSIS_PICTURE_H

#include <cstddef>
#include <cstdint>

#include "QuorlinBMPStatsAnalysis.h"
#include "report/BitmapAnalysis.h"

namespace qbs {

class Picture final : public RowSink {
public:
    Picture() = default;
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // Before the analysis: where the pixels go. The picture's size is known once the decoder
    // hands over its first piece, when record holds the header as declared.
    void Prepare(const qbs_options& options, const BitmapAnalysis& record);
    void Row(uint32_t y, uint32_t x, const uint8_t* rgba, uint32_t count) override;
    // After the analysis: whether the whole picture is here, and if not, why.
    void Finish(const qbs_options& options, const BitmapAnalysis& record);

    // After Finish, of a picture handed over whole: sets pixel (x, y), y from the top.
    void Paint(uint32_t y, uint32_t x, const uint8_t rgba[4]);

    qbs_status status() const { return status_; }
    const uint8_t* pixels() const { return pixels_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

private:
    // Takes the buffer for the whole picture at its first piece; false when there is none.
    bool Ready();

    const qbs_options* options_ = nullptr;
    const BitmapAnalysis* record_ = nullptr;
    qbs_status status_ = QBS_ERROR_NOT_ANALYZED;
    bool started_ = false;
    bool owned_ = false;  // pixels_ is the analysis' own
    uint8_t* pixels_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint64_t received_ = 0;
};

}  // namespace qbs

#endif
