// The analysis library when memory runs out: each allocation of an analysis fails in turn, and the
// analysis must then fail with QBS_ERROR_OUT_OF_MEMORY, or succeed with a whole record, never
// abort, never throw and never leak. Every allocation of the library and its core goes through the
// counter below: malloc, calloc and realloc are wrapped at link time (-Wl,--wrap), and the program
// replaces operator new, which the core must never reach without std::nothrow.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "BitmapBuilder.h"
#include "QuorlinBMPStatsAnalysis.h"

namespace {

// The allocation that fails, counting from 0 while armed; -1 for none.
long failAt = -1;
long allocations = 0;
bool armed = false;

bool Fails() {
    if (!armed) return false;
    return allocations++ == failAt;
}

}  // namespace

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);

void* __wrap_malloc(std::size_t size) { return Fails() ? nullptr : __real_malloc(size); }
void* __wrap_calloc(std::size_t count, std::size_t size) {
    return Fails() ? nullptr : __real_calloc(count, size);
}
void* __wrap_realloc(void* block, std::size_t size) {
    return Fails() ? nullptr : __real_realloc(block, size);
}
}

void* operator new(std::size_t size) {
    if (Fails()) throw std::bad_alloc();  // the core has no handler: this would abort
    return __real_malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Fails() ? nullptr : __real_malloc(size != 0 ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

using qbs_test::Bitmap;

std::string Json(const qbs_analysis* analysis) {
    const char* text = nullptr;
    std::size_t length = 0;
    return qbs_analysis_render(analysis, QBS_RENDER_JSON, &text, &length) == QBS_OK
               ? std::string(text, length)
               : std::string();
}

// The bitmaps whose analyses allocate the most: a long name (the texts outgrow their first
// block), a failure record, an RLE picture with its color set, many colors, and an OS/2 array
// with the records of the bitmaps it holds.
std::vector<std::pair<std::string, std::vector<uint8_t>>> Cases() {
    Bitmap rle;
    rle.width = 300;
    rle.height = 2;
    rle.bitsPerPixel = 8;
    rle.compression = 1;
    for (int i = 0; i < 256; ++i) rle.AddPaletteEntry(uint8_t(i), uint8_t(i), uint8_t(255 - i));
    rle.pixels = {200, 7, 0, 0, 100, 9, 0, 1};
    Bitmap colors;
    colors.width = 200;
    colors.height = 120;
    for (int i = 0; i < 200 * 120; ++i) colors.AddPixel(uint8_t(i), uint8_t(i >> 8), uint8_t(i * 7));
    // The array's header, then its bitmap, whose offsets count from the file's start.
    Bitmap member = qbs_test::SolidBitmap(2, 1, 24, 10, 20, 30);
    member.pixelDataOffset = 14 + 54;
    std::vector<uint8_t> array = {'B', 'A', 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::vector<uint8_t> memberBytes = member.Bytes();
    array.insert(array.end(), memberBytes.begin(), memberBytes.end());
    return {{std::string(9000, 'n') + ".bmp", Bitmap().Bytes()},
            {"notes.txt", {'h', 'e', 'l', 'l', 'o'}},
            {"rle.bmp", rle.Bytes()},
            {"colors.bmp", colors.Bytes()},
            {"array.bmp", array}};
}

TEST(AnalysisMemory, EveryAllocationThatFailsIsAStatus) {
    qbs_options* options = nullptr;
    ASSERT_EQ(qbs_options_new(&options), QBS_OK);
    ASSERT_EQ(qbs_options_set_picture(options, QBS_PICTURE_ALLOCATE), QBS_OK);
    for (const auto& [name, bytes] : Cases()) {
        SCOPED_TRACE(name.substr(0, 40));
        qbs_analysis* whole = nullptr;
        ASSERT_EQ(qbs_analyze_bytes(name.c_str(), bytes.data(), bytes.size(), options, &whole), QBS_OK);
        const std::string expected = Json(whole);
        qbs_analysis_free(whole);
        long failures = 0;
        for (failAt = 0;; ++failAt) {
            qbs_analysis* analysis = nullptr;
            allocations = 0;
            armed = true;
            const qbs_status status =
                qbs_analyze_bytes(name.c_str(), bytes.data(), bytes.size(), options, &analysis);
            armed = false;
            if (status == QBS_ERROR_OUT_OF_MEMORY) {
                EXPECT_EQ(analysis, nullptr);
                ++failures;
                continue;
            }
            ASSERT_EQ(status, QBS_OK);
            const std::string json = Json(analysis);
            qbs_analysis_free(analysis);
            if (allocations <= failAt) {  // nothing failed: every allocation has been tried
                EXPECT_EQ(json, expected);
                break;
            }
            // The decoder's own buffers missing is told in the record, as bmpreport tells it.
            if (json != expected) {
                EXPECT_NE(json.find("\"reason\":\"out of memory\""), std::string::npos) << json;
            }
        }
        EXPECT_GT(failures, 0);
    }
    qbs_options_free(options);
}

}  // namespace
