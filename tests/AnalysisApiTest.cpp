// The analysis library through its public headers: every source gives the same analysis, the
// renderings are the module's and the record's, the picture is the decoder's, and every misuse
// is a status, never a crash.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#if defined(__linux__)
#include <sys/wait.h>
#endif
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#define XXH_INLINE_ALL
#include "xxhash.h"

#include "BitmapBuilder.h"
#include "QuorlinBMPStatsAnalysis.hpp"
#include "TestSupport.h"

namespace {

using qbs_test::Bitmap;
using quorlinbmpstats::Analysis;
using quorlinbmpstats::Options;

// A 3 x 2 24-bit picture whose every pixel differs: bottom row (10, 20, 30) (40, 50, 60)
// (70, 80, 90), top row (1, 2, 3) (4, 5, 6) (7, 8, 9).
Bitmap SmallPicture() {
    Bitmap bitmap;
    bitmap.width = 3;
    bitmap.height = 2;
    bitmap.AddPixel(10, 20, 30).AddPixel(40, 50, 60).AddPixel(70, 80, 90);
    bitmap.pixels.resize(12, 0);  // rows padded to 4 bytes
    bitmap.AddPixel(1, 2, 3).AddPixel(4, 5, 6).AddPixel(7, 8, 9);
    bitmap.pixels.resize(24, 0);
    bitmap.imageSize = 24;
    return bitmap;
}

// 4 x 2 RLE8: the bottom row a run of 2 of entry 1 and an end of line, then a jump of one pixel
// and entries 2 and 3 in the top row's middle, and the end of the bitmap; the rest is never set.
Bitmap RleWithJump() {
    Bitmap bitmap;
    bitmap.width = 4;
    bitmap.height = 2;
    bitmap.bitsPerPixel = 8;
    bitmap.compression = 1;
    for (int i = 0; i < 4; ++i) {
        bitmap.AddPaletteEntry(static_cast<uint8_t>(100 + i), static_cast<uint8_t>(110 + i),
                               static_cast<uint8_t>(120 + i));
    }
    bitmap.pixels = {2, 1, 0, 0, 0, 2, 1, 0, 1, 2, 1, 3, 0, 1};
    return bitmap;
}

// 16 x 16 at 1 bit with an OS/2 1.x header: 12 bytes of 16-bit fields, two 3-byte palette
// entries; long enough for the 40 bytes the text report reads as the header.
std::vector<uint8_t> CoreHeaderPicture() {
    std::vector<uint8_t> bytes = {'B', 'M', 96, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,
                                  12, 0, 0, 0, 16, 0, 16, 0, 1, 0, 1, 0,
                                  0, 0, 0, 255, 255, 255};
    for (int row = 0; row < 16; ++row) bytes.insert(bytes.end(), {0xF0, 0x0F, 0, 0});
    return bytes;
}

struct Bytes {
    std::vector<uint8_t> data;
    std::size_t position = 0;
    bool seekable = true;
};

ptrdiff_t ReadBytes(void* context, void* buffer, size_t size) {
    Bytes& bytes = *static_cast<Bytes*>(context);
    const std::size_t left = bytes.position < bytes.data.size() ? bytes.data.size() - bytes.position : 0;
    const std::size_t count = left < size ? left : size;
    // A stream hands over less than asked for now and then, as a pipe does.
    const std::size_t given = count > 7 ? count - 3 : count;
    if (given == 0) return 0;
    std::memcpy(buffer, bytes.data.data() + bytes.position, given);
    bytes.position += given;
    return static_cast<ptrdiff_t>(given);
}

int SeekBytes(void* context, uint64_t offset) {
    static_cast<Bytes*>(context)->position = static_cast<std::size_t>(offset);
    return 0;
}

int LengthOfBytes(void* context, uint64_t* length) {
    *length = static_cast<Bytes*>(context)->data.size();
    return 0;
}

qbs_reader ReaderOf(Bytes& bytes) {
    qbs_reader reader{&bytes, ReadBytes, nullptr, nullptr};
    if (bytes.seekable) {
        reader.seek = SeekBytes;
        reader.length = LengthOfBytes;
    }
    return reader;
}

const unsigned kRenderings[] = {QBS_RENDER_TEXT, QBS_RENDER_JSON, QBS_RENDER_CSV_HEADER,
                                QBS_RENDER_CSV, QBS_RENDER_CHECK};

std::string AllRenderings(const Analysis& analysis) {
    std::string all;
    for (const unsigned rendering : kRenderings) all += std::string(analysis.Render(rendering)) + "|";
    return all;
}

// The bitmaps the sources are compared on: each kind of record the renderings write.
struct Kind {
    const char* name;
    std::vector<uint8_t> bytes;
};

std::vector<Kind> Kinds() {
    Bitmap truncated = SmallPicture();
    truncated.pixels.resize(10);
    Bitmap notABitmap = SmallPicture();
    notABitmap.magic = 0x5A4D;
    std::vector<uint8_t> shortFile = SmallPicture().Bytes();
    shortFile.resize(30);
    Bitmap pastPalette;
    pastPalette.width = 3;
    pastPalette.bitsPerPixel = 8;
    pastPalette.AddPaletteEntry(1, 2, 3).AddPaletteEntry(4, 5, 6);
    pastPalette.pixels = {1, 7, 0, 0};
    return {{"24-bit", SmallPicture().Bytes()},
            {"an index past the palette", pastPalette.Bytes()},
            {"an OS/2 1.x header", CoreHeaderPicture()},
            {"RLE8 with a jump", RleWithJump().Bytes()},
            {"pixel data cut short", truncated.Bytes()},
            {"not a bitmap", notABitmap.Bytes()},
            {"no info header", shortFile},
            {"empty", {}}};
}

TEST(AnalysisSources, PathBytesAndSeekableReaderGiveOneAnalysis) {
    qbs_test::TempDir folder;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string path = folder.File("kind.bmp");
        qbs_test::WriteFile(path, kind.bytes);
        const Analysis byPath = Analysis::OfPath(path);
        const Analysis byBytes = Analysis::OfBytes(path, kind.bytes.data(), kind.bytes.size());
        Bytes stream{kind.bytes};
        const Analysis byReader = Analysis::OfReader(path, ReaderOf(stream));
        ASSERT_TRUE(byPath && byBytes && byReader);
        EXPECT_EQ(AllRenderings(byBytes), AllRenderings(byPath));
        EXPECT_EQ(AllRenderings(byReader), AllRenderings(byPath));
        EXPECT_EQ(byBytes.Verdict(), byPath.Verdict());
        EXPECT_EQ(byReader.CodeCount(), byPath.CodeCount());
    }
}

// The text report is the one BMPReport writes into its report file, for every kind of record.
TEST(AnalysisRenderings, TextIsTheModulesReport) {
    qbs_test::TempDir folder;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string path = folder.File("kind.bmp");
        qbs_test::WriteFile(path, kind.bytes);
        const qbs_test::ReportRun run = qbs_test::RunBMPReport(path, folder.File("report.txt"));
        const Analysis analysis = Analysis::OfBytes(path, kind.bytes.data(), kind.bytes.size());
        EXPECT_EQ(qbs_test::FoldLineEnds(run.report), std::string(analysis.Text()));
    }
}

// A stream read once forward, as a pipe: the text report as from the file, no length known.
// So is one that tells its length but cannot seek.
TEST(AnalysisSources, ForwardOnlyReaderIsReadAsAPipe) {
    const std::vector<uint8_t> bytes = SmallPicture().Bytes();
    const Analysis whole = Analysis::OfBytes("piped.bmp", bytes.data(), bytes.size());
    for (const bool lengthTold : {false, true}) {
        SCOPED_TRACE(lengthTold ? "a length but no seek" : "neither");
        Bytes stream{bytes};
        stream.seekable = false;
        qbs_reader reader = ReaderOf(stream);
        if (lengthTold) reader.length = LengthOfBytes;
        const Analysis forward = Analysis::OfReader("piped.bmp", reader);
        ASSERT_TRUE(forward);
        EXPECT_EQ(forward.Text(), whole.Text());
        EXPECT_NE(forward.Json().find("\"file_length\":null"), std::string_view::npos);
    }
}

// A file opened for reading, as a caller opens it; closed by CloseFile.
qbs_descriptor OpenFile(const std::string& path) {
#if defined(_WIN32)
    const std::u16string wide = qbs_test::ToUtf16(path);
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
    return file;
#else
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
}

bool CloseFile(qbs_descriptor file) {
#if defined(_WIN32)
    return CloseHandle(file) != 0;
#else
    return close(file) == 0;
#endif
}

// A file the caller opened is read as the file at its path, from its start, and stays the
// caller's to close.
TEST(AnalysisSources, ADescriptorIsReadAsItsPathAndStaysTheCallers) {
    qbs_test::TempDir folder;
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const std::string path = folder.File("kind.bmp");
        qbs_test::WriteFile(path, kind.bytes);
        const qbs_descriptor file = OpenFile(path);
        const Analysis byDescriptor = Analysis::OfDescriptor(path, file, Options());
        ASSERT_TRUE(byDescriptor) << byDescriptor.message();
        EXPECT_EQ(AllRenderings(byDescriptor), AllRenderings(Analysis::OfPath(path)));
        // Read again, from its start wherever the first reading left it.
        EXPECT_EQ(AllRenderings(Analysis::OfDescriptor(path, file, Options())),
                  AllRenderings(byDescriptor));
        EXPECT_TRUE(CloseFile(file)) << "still the caller's to close";
    }
}

TEST(AnalysisSources, ADescriptorOfNoRegularFileIsRefusedUnread) {
    qbs_test::TempDir folder;
    const qbs_descriptor opened = OpenFile(folder.path().string());
    const Analysis refused = Analysis::OfDescriptor("folder", opened, Options());
    EXPECT_EQ(refused.FailureKind(), "cannot_open");
    EXPECT_EQ(refused.FailureReason(), "not a regular file");
    EXPECT_EQ(refused.Check(), "folder: failed: not a regular file\n");
    EXPECT_TRUE(CloseFile(opened)) << "still the caller's to close";
#if !defined(_WIN32)
    // One that is not open any more; its number may not be taken again meanwhile.
    const int closed = open(qbs_test::TempDir().path().string().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(closed, 0);
    close(closed);
    EXPECT_EQ(Analysis::OfDescriptor("closed.bmp", closed, Options()).FailureReason(),
              std::strerror(EBADF));
    const qbs_descriptor invalid = -1;
#else
    const qbs_descriptor invalid = INVALID_HANDLE_VALUE;
#endif
    qbs_analysis* analysis = nullptr;
    EXPECT_EQ(qbs_analyze_descriptor("x.bmp", invalid, nullptr, &analysis), QBS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(analysis, nullptr);
}

// What a caller that opens files itself gets for one that did not open: the library's own
// analysis of that path, in every rendering.
TEST(AnalysisSources, AnOpenErrorIsTheAnalysisOfAPathThatDoesNotOpen) {
    qbs_test::TempDir folder;
    const std::string missing = folder.File("missing.bmp");
    const Analysis told = Analysis::OfOpenError(missing, ENOENT, Options());
    ASSERT_TRUE(told);
    EXPECT_EQ(AllRenderings(told), AllRenderings(Analysis::OfPath(missing)));
    EXPECT_EQ(qbs_analysis_open_error(told.get()), ENOENT);
    const Analysis refused = Analysis::OfOpenError("fifo.bmp", QBS_NOT_A_REGULAR_FILE, Options());
    EXPECT_EQ(refused.FailureReason(), "not a regular file");
    EXPECT_EQ(refused.Verdict(), QBS_VERDICT_FAILED);
}

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// A path that names no regular file is refused unopened, unless any file is asked for: then a
// FIFO is read as a pipe. The FIFO is filled before the analysis opens it, and no writer is left.
TEST(AnalysisSources, AnyFileReadsAFifoThatIsOtherwiseRefused) {
    qbs_test::TempDir folder;
    const std::string path = folder.File("fifo.bmp");
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const Analysis refused = Analysis::OfPath(path);
    EXPECT_EQ(refused.FailureReason(), "not a regular file");
    const std::vector<uint8_t> bytes = SmallPicture().Bytes();
    const int held = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(held, 0);
    const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(writer);
    Options options;
    options.AnyFile();
    const Analysis read = Analysis::OfPath(path, options);
    close(held);
    EXPECT_EQ(read.Text(), Analysis::OfBytes(path, bytes.data(), bytes.size()).Text());
}
#endif

TEST(AnalysisRecords, FailuresTellTheirKindAndReason) {
    qbs_test::TempDir folder;
    const std::string missing = folder.File("missing.bmp");
    const Analysis gone = Analysis::OfPath(missing);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone.Verdict(), QBS_VERDICT_FAILED);
    EXPECT_EQ(gone.FailureKind(), "cannot_open");
    EXPECT_EQ(gone.FailureReason(), std::strerror(ENOENT));
    EXPECT_EQ(qbs_analysis_open_error(gone.get()), ENOENT);
    EXPECT_EQ(gone.Text(), "Error: Cannot open file '" + missing + "'\n");

    // A folder is no regular file: refused without a read. Windows opens no folder as a file.
    const Analysis folderRecord = Analysis::OfPath(folder.path().string());
    EXPECT_EQ(folderRecord.FailureKind(), "cannot_open");
#if !defined(_WIN32)
    EXPECT_EQ(folderRecord.FailureReason(), "not a regular file");
    EXPECT_EQ(qbs_analysis_open_error(folderRecord.get()), 0);
#endif

    Bitmap notABitmap = SmallPicture();
    notABitmap.magic = 0x5A4D;  // "MZ"
    const std::vector<uint8_t> bytes = notABitmap.Bytes();
    const Analysis other = Analysis::OfBytes("program.exe", bytes.data(), bytes.size());
    EXPECT_EQ(other.FailureKind(), "not_a_bitmap");
    EXPECT_EQ(other.Check(), "program.exe: failed: File is not a valid BMP file (magic number: 0x5A4D)\n");
    EXPECT_EQ(other.CodeCount(), 0u);
}

TEST(AnalysisRecords, VerdictAndCodesInOrder) {
    Bitmap odd = SmallPicture();
    odd.reserved1 = 1;    // reserved_fields_set, a warning
    odd.colorPlanes = 2;  // planes_not_one, an error
    const std::vector<uint8_t> bytes = odd.Bytes();
    const Analysis analysis = Analysis::OfBytes("odd.bmp", bytes.data(), bytes.size());
    ASSERT_EQ(analysis.CodeCount(), 2u);
    EXPECT_EQ(analysis.Code(0), "reserved_fields_set");
    EXPECT_EQ(analysis.Code(1), "planes_not_one");
    EXPECT_EQ(analysis.Code(2), "");
    EXPECT_EQ(analysis.Check(), "odd.bmp: error: reserved_fields_set, planes_not_one\n");
    EXPECT_EQ(analysis.Verdict(), QBS_VERDICT_ERROR);
    odd.colorPlanes = 1;
    const std::vector<uint8_t> warned = odd.Bytes();
    EXPECT_EQ(Analysis::OfBytes("w.bmp", warned.data(), warned.size()).Verdict(), QBS_VERDICT_WARNING);
    const std::vector<uint8_t> plain = SmallPicture().Bytes();
    EXPECT_EQ(Analysis::OfBytes("plain.bmp", plain.data(), plain.size()).Verdict(), QBS_VERDICT_OK);
}

// Two records whose text report fails have the verdict and the codes of their check line: a
// bitmap of a 12-byte header in 36 bytes, and an OS/2 array of one such bitmap.
TEST(AnalysisRecords, FailedReportsWithAVerdict) {
    const uint8_t tiny[] = {'B', 'M', 36, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0,  // file header
                            12, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0,             // 1 x 1, 1 bit
                            0, 0, 0, 255, 255, 255,                           // palette
                            0x80, 0, 0, 0};
    const Analysis small = Analysis::OfBytes("tiny.bmp", tiny, sizeof tiny);
    EXPECT_EQ(small.FailureKind(), "cannot_read_info_header");
    EXPECT_EQ(small.Check(), "tiny.bmp: ok\n");
    EXPECT_EQ(small.Verdict(), QBS_VERDICT_OK);

    // The array's header, then the same bitmap 14 bytes on, its offsets from the file's start;
    // its file header's size is that of its headers. The pixels are cut short.
    std::vector<uint8_t> array = {'B', 'A', 40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    array.insert(array.end(), tiny, tiny + 32);
    array[16] = 26;
    array[24] = 46;
    const Analysis held = Analysis::OfBytes("array.bmp", array.data(), array.size());
    EXPECT_EQ(held.FailureKind(), "not_a_bitmap");
    EXPECT_EQ(held.Check(), "array.bmp: error: pixel_data_beyond_eof\n");
    EXPECT_EQ(held.Verdict(), QBS_VERDICT_ERROR);
    ASSERT_EQ(held.CodeCount(), 1u);
    EXPECT_EQ(held.Code(0), "pixel_data_beyond_eof");
}

// Each rendering alone is the one made with all of them; the text report alone looks for no
// anomaly, so it has no verdict.
TEST(AnalysisRenderings, ChosenAloneAsWithAll) {
    const std::vector<uint8_t> bytes = RleWithJump().Bytes();
    const Analysis all = Analysis::OfBytes("rle.bmp", bytes.data(), bytes.size());
    for (const unsigned rendering : {QBS_RENDER_TEXT, QBS_RENDER_JSON, QBS_RENDER_CSV, QBS_RENDER_CHECK}) {
        SCOPED_TRACE(rendering);
        Options options;
        options.Renderings(rendering);
        const Analysis alone = Analysis::OfBytes("rle.bmp", bytes.data(), bytes.size(), options);
        ASSERT_TRUE(alone);
        EXPECT_EQ(alone.Render(rendering), all.Render(rendering));
        for (const unsigned other : {QBS_RENDER_TEXT, QBS_RENDER_JSON, QBS_RENDER_CHECK}) {
            if (other == rendering) continue;
            const char* text = nullptr;
            size_t length = 0;
            EXPECT_EQ(qbs_analysis_render(alone.get(), other, &text, &length),
                      QBS_ERROR_NOT_ANALYZED);
        }
        EXPECT_EQ(alone.Verdict().has_value(), rendering != QBS_RENDER_TEXT);
    }
    char header[2048];
    size_t length = 0;
    ASSERT_EQ(qbs_csv_header(header, sizeof header, &length), QBS_OK);
    EXPECT_EQ(std::string(header, length), all.CsvHeader());
    EXPECT_EQ(qbs_csv_header(header, length, &length), QBS_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, all.CsvHeader().size());
}

// A check line alone decodes no colors, sums or hash: the faults it names are those of a full
// decoding, for every kind of record.
TEST(AnalysisRenderings, TheCheckLineAloneAsWithAll) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        const Analysis all = Analysis::OfBytes("kind.bmp", kind.bytes.data(), kind.bytes.size());
        Options options;
        options.Renderings(QBS_RENDER_CHECK);
        const Analysis alone =
            Analysis::OfBytes("kind.bmp", kind.bytes.data(), kind.bytes.size(), options);
        ASSERT_TRUE(all && alone);
        EXPECT_EQ(alone.Render(QBS_RENDER_CHECK), all.Render(QBS_RENDER_CHECK));
        EXPECT_EQ(alone.Verdict(), all.Verdict());
    }
}

// --check -Z: the path as stored, whatever it holds, a NUL byte, then the verdict.
TEST(AnalysisRenderings, TheCheckLineWithANulAfterThePathAsStored) {
    const std::vector<uint8_t> bytes = SmallPicture().Bytes();
    const std::string name = "a: b\n.bmp";
    Options options;
    options.Renderings(QBS_RENDER_CHECK | QBS_RENDER_CHECK_NUL);
    const Analysis analysis = Analysis::OfBytes(name, bytes.data(), bytes.size(), options);
    EXPECT_EQ(analysis.CheckNul(), std::string("a: b\n.bmp\0ok\n", 13));
    EXPECT_EQ(analysis.Check(), "a:\\x20b\\n.bmp: ok\n");
    const Analysis gone = Analysis::OfOpenError("gone.bmp", ENOENT, options);
    EXPECT_EQ(gone.CheckNul(), std::string("gone.bmp\0failed: ", 17) + std::strerror(ENOENT) + "\n");
}

// bmpreport's text output: the report as BMPReport writes it and, for a header whose version the
// report's 40 bytes do not show, what it declares; from the header read as declared, whose
// verdict is then known.
TEST(AnalysisRenderings, TheTextViewSaysWhatAnOs2HeaderDeclares) {
    Options options;
    options.Renderings(QBS_RENDER_TEXT | QBS_RENDER_TEXT_VIEW);
    const std::vector<uint8_t> core = CoreHeaderPicture();
    const Analysis os2 = Analysis::OfBytes("os2.bmp", core.data(), core.size(), options);
    ASSERT_TRUE(os2);
    EXPECT_EQ(os2.TextView(),
              std::string(os2.Text()) + "Declared header: core (12 bytes), 16 x 16, 1 bits, none\n");
    EXPECT_EQ(os2.Verdict(), QBS_VERDICT_OK);
    const std::vector<uint8_t> plain = SmallPicture().Bytes();
    const Analysis info = Analysis::OfBytes("info.bmp", plain.data(), plain.size(), options);
    EXPECT_EQ(info.TextView(), info.Text());
}

TEST(AnalysisRenderings, HeadersOnlyDecodesNothing) {
    const std::vector<uint8_t> bytes = SmallPicture().Bytes();
    Options options;
    options.HeadersOnly().Picture(QBS_PICTURE_ALLOCATE);
    const Analysis analysis = Analysis::OfBytes("h.bmp", bytes.data(), bytes.size(), options);
    EXPECT_NE(analysis.Json().find("\"decoded\":{\"status\":null"), std::string_view::npos);
    EXPECT_EQ(analysis.Picture().status, QBS_ERROR_NOT_ANALYZED);
    // Any value but 0 is true, as C callers write it.
    for (const int on : {2, -1}) {
        SCOPED_TRACE(on);
        qbs_options* raw = nullptr;
        ASSERT_EQ(qbs_options_new(&raw), QBS_OK);
        EXPECT_EQ(qbs_options_set_headers_only(raw, on), QBS_OK);
        qbs_analysis* made = nullptr;
        EXPECT_EQ(qbs_analyze_bytes("h.bmp", bytes.data(), bytes.size(), raw, &made), QBS_OK);
        const char* json = nullptr;
        size_t length = 0;
        EXPECT_EQ(qbs_analysis_render(made, QBS_RENDER_JSON, &json, &length), QBS_OK);
        const std::string_view record(json != nullptr ? json : "", length);
        EXPECT_NE(record.find("\"decoded\":{\"status\":null"), std::string_view::npos);
        qbs_analysis_free(made);
        qbs_options_free(raw);
    }
}

std::string PictureBytes(const quorlinbmpstats::Picture& picture) {
    return std::string(reinterpret_cast<const char*>(picture.rgba),
                       std::size_t{picture.width} * picture.height * 4);
}

std::string Rgba(std::initializer_list<int> values) {
    std::string bytes;
    for (const int value : values) bytes += static_cast<char>(value);
    return bytes;
}

// XXH3-128 of the picture's rows bottom first, as the record's rgba_xxh128 spells it.
std::string HashOfRowsBottomFirst(const quorlinbmpstats::Picture& picture) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_128bits_reset(state);
    const std::size_t row = std::size_t{picture.width} * 4;
    for (uint32_t y = picture.width != 0 ? picture.height : 0; y-- > 0;) {
        XXH3_128bits_update(state, picture.rgba + y * row, row);
    }
    const XXH128_hash_t hash = XXH3_128bits_digest(state);
    XXH3_freeState(state);
    char digits[33];
    std::snprintf(digits, sizeof digits, "%016llx%016llx", static_cast<unsigned long long>(hash.high64),
                  static_cast<unsigned long long>(hash.low64));
    return digits;
}

TEST(AnalysisPicture, TopRowFirstWithUnsetPixelsClear) {
    struct Case {
        const char* name;
        Bitmap bitmap;
        std::string rgba;
    };
    Bitmap topDown = SmallPicture();
    topDown.height = -2;
    const Case cases[] = {
        {"bottom-up", SmallPicture(),
         Rgba({1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255})},
        {"top-down", topDown,
         Rgba({10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255})},
        {"RLE jump", RleWithJump(),
         Rgba({0, 0, 0, 0, 102, 112, 122, 255, 103, 113, 123, 255, 0, 0, 0, 0,
               101, 111, 121, 255, 101, 111, 121, 255, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = c.bitmap.Bytes();
        Options options;
        options.Picture(QBS_PICTURE_ALLOCATE);
        const Analysis analysis = Analysis::OfBytes("p.bmp", bytes.data(), bytes.size(), options);
        const quorlinbmpstats::Picture picture = analysis.Picture();
        ASSERT_EQ(picture.status, QBS_OK) << qbs_status_message(picture.status);
        EXPECT_EQ(PictureBytes(picture), c.rgba);
        const std::string json(analysis.Json());
        EXPECT_NE(json.find("\"rgba_xxh128\":\"" + HashOfRowsBottomFirst(picture) + "\""),
                  std::string::npos)
            << json;
    }
}

// A 12-byte core header of 2 x 1 pixels of 1 bit, its two palette entries 3 bytes each: the
// stored bytes 00 00 33 and 66 00 00 are red 0x33 and blue 0x66. The pixels lie at byte 54, so
// that the 40 bytes the report reads are in the file.
std::vector<uint8_t> CoreHeaderBitmap() {
    std::vector<uint8_t> bytes = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,
                                  12, 0, 0, 0, 2, 0, 1, 0, 1, 0, 1, 0,
                                  0x00, 0x00, 0x33, 0x66, 0x00, 0x00};
    bytes.resize(54, 0);
    bytes.insert(bytes.end(), {0x40, 0, 0, 0});
    return bytes;
}

TEST(AnalysisPicture, PaletteAsTheHeaderDeclaresIt) {
    Bitmap threeOfEight;
    threeOfEight.bitsPerPixel = 8;
    threeOfEight.colorsUsed = 3;
    threeOfEight.AddPaletteEntry(1, 2, 3).AddPaletteEntry(4, 5, 6).AddPaletteEntry(7, 8, 9);
    threeOfEight.pixels = {2, 0, 0, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string rgb;
    };
    const Case cases[] = {
        {"core header, 3 bytes an entry", CoreHeaderBitmap(), Rgba({0x33, 0, 0, 0, 0, 0x66})},
        {"colors_used of 8 bits, 4 bytes an entry", threeOfEight.Bytes(),
         Rgba({1, 2, 3, 4, 5, 6, 7, 8, 9})},
        {"24 bits: none", SmallPicture().Bytes(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Analysis analysis = Analysis::OfBytes("p.bmp", c.bytes.data(), c.bytes.size());
        const quorlinbmpstats::Palette palette = analysis.Palette();
        ASSERT_EQ(palette.status, QBS_OK) << qbs_status_message(palette.status);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(palette.rgb), palette.colors * 3u),
                  c.rgb);
    }
    // The picture of the core bitmap, its bits 0 and 1: entry 0, then entry 1.
    Options options;
    options.Picture(QBS_PICTURE_ALLOCATE);
    const std::vector<uint8_t> core = CoreHeaderBitmap();
    const Analysis analysis = Analysis::OfBytes("c.bmp", core.data(), core.size(), options);
    EXPECT_EQ(PictureBytes(analysis.Picture()), Rgba({0x33, 0, 0, 255, 0, 0, 0x66, 255}));

    // The same bitmap cut to its 36 bytes: the report fails, as it reads 40 bytes of header, but
    // the header as declared is read, and its picture decoded.
    std::vector<uint8_t> tiny = core;
    tiny.erase(tiny.begin() + 32, tiny.begin() + 54);
    tiny[2] = 36;
    tiny[10] = 32;
    const Analysis small = Analysis::OfBytes("t.bmp", tiny.data(), tiny.size(), options);
    EXPECT_NE(small.Json().find("\"status\":\"error\""), std::string_view::npos) << small.Json();
    EXPECT_EQ(PictureBytes(small.Picture()), Rgba({0x33, 0, 0, 255, 0, 0, 0x66, 255}));
    EXPECT_EQ(small.Palette().colors, 2u);

    // No pixel read, no palette.
    Options headersOnly;
    headersOnly.HeadersOnly();
    Options textOnly;
    textOnly.Renderings(QBS_RENDER_TEXT);
    const std::vector<uint8_t> notABitmap = {'M', 'Z', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Analysis::OfBytes("h.bmp", core.data(), core.size(), headersOnly).Palette().status,
              QBS_ERROR_NOT_ANALYZED);
    EXPECT_EQ(Analysis::OfBytes("t.bmp", core.data(), core.size(), textOnly).Palette().status,
              QBS_ERROR_NOT_ANALYZED);
    EXPECT_EQ(Analysis::OfBytes("n.bmp", notABitmap.data(), notABitmap.size()).Palette().status,
              QBS_ERROR_NOT_ANALYZED);
}

// 4 x 1 pixels of 8 bits and a palette of 2 entries, black and white: indices 0, 7, 1, 200.
Bitmap PastThePalette() {
    Bitmap bitmap;
    bitmap.width = 4;
    bitmap.bitsPerPixel = 8;
    bitmap.colorsUsed = 2;
    bitmap.AddPaletteEntry(0, 0, 0).AddPaletteEntry(255, 255, 255);
    bitmap.pixels = {0, 7, 1, 200};
    return bitmap;
}

TEST(AnalysisPicture, IndicesPastThePaletteInAColorOfTheirOwn) {
    const std::vector<uint8_t> bytes = PastThePalette().Bytes();
    const std::string decoded = Rgba({0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255});
    const std::string marked = Rgba({0, 0, 0, 255, 1, 2, 3, 4, 255, 255, 255, 255, 1, 2, 3, 4});
    const uint8_t color[4] = {1, 2, 3, 4};
    Options plain;
    plain.Picture(QBS_PICTURE_ALLOCATE);
    Options marking;
    marking.Picture(QBS_PICTURE_ALLOCATE).PastPaletteColor(color);
    const Analysis asDecoded = Analysis::OfBytes("p.bmp", bytes.data(), bytes.size(), plain);
    EXPECT_EQ(PictureBytes(asDecoded.Picture()), decoded);

    Bytes seekable{bytes};
    Bytes forward{bytes};
    forward.seekable = false;
    struct Case {
        const char* name;
        Analysis analysis;
        std::string rgba;
    };
    Case cases[] = {
        {"bytes", Analysis::OfBytes("p.bmp", bytes.data(), bytes.size(), marking), marked},
        {"a stream that seeks", Analysis::OfReader("p.bmp", ReaderOf(seekable), marking), marked},
        // Read once: nothing to read the pixels again from, so they stay black.
        {"a stream read once", Analysis::OfReader("p.bmp", ReaderOf(forward), marking), decoded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.analysis) << c.analysis.message();
        EXPECT_EQ(PictureBytes(c.analysis.Picture()), c.rgba);
    }
    // The record is the decoded picture's, its hash too.
    EXPECT_EQ(cases[0].analysis.Json(), asDecoded.Json());
    EXPECT_EQ(cases[1].analysis.Json(), asDecoded.Json());
    EXPECT_NE(std::string(asDecoded.Json()).find("palette_index_out_of_range"), std::string::npos);
    // Black again.
    marking.PastPaletteColor(nullptr);
    EXPECT_EQ(PictureBytes(Analysis::OfBytes("p.bmp", bytes.data(), bytes.size(), marking).Picture()),
              decoded);
}

TEST(AnalysisPicture, IntoTheCallersBufferOrAClearError) {
    const std::vector<uint8_t> bytes = SmallPicture().Bytes();
    std::vector<uint8_t> buffer(24, 0xEE);
    struct Case {
        const char* name;
        std::size_t capacity;
        uint64_t limit;
        qbs_status status;
    };
    const Case cases[] = {
        {"exact", 24, 6, QBS_OK},
        {"a byte short", 23, 6, QBS_ERROR_BUFFER_TOO_SMALL},
        {"over the limit", 24, 5, QBS_ERROR_PICTURE_TOO_LARGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.PictureBuffer(buffer.data(), c.capacity).PixelLimit(c.limit);
        const Analysis analysis = Analysis::OfBytes("b.bmp", bytes.data(), bytes.size(), options);
        const quorlinbmpstats::Picture picture = analysis.Picture();
        EXPECT_EQ(picture.status, c.status);
        EXPECT_EQ(picture.width, 3u);
        EXPECT_EQ(picture.height, 2u);
        EXPECT_EQ(picture.rgba, c.status == QBS_OK ? buffer.data() : nullptr);
        // The record is never limited.
        EXPECT_NE(analysis.Json().find("\"pixels_set\":6"), std::string_view::npos);
    }
    EXPECT_EQ(buffer[0], 1);

    Bitmap jpeg = SmallPicture();
    jpeg.compression = 4;
    const std::vector<uint8_t> jpegBytes = jpeg.Bytes();
    Options allocate;
    allocate.Picture(QBS_PICTURE_ALLOCATE);
    EXPECT_EQ(Analysis::OfBytes("j.bmp", jpegBytes.data(), jpegBytes.size(), allocate).Picture().status,
              QBS_ERROR_NO_PICTURE);
    EXPECT_EQ(Analysis::OfBytes("n.bmp", "BZ", 2, allocate).Picture().status, QBS_ERROR_NO_PICTURE);
    EXPECT_EQ(Analysis::OfBytes("d.bmp", bytes.data(), bytes.size()).Picture().status,
              QBS_ERROR_NOT_ANALYZED);
}

// The buffer mode is taken together with its buffer only; an empty picture needs no bytes of it.
TEST(AnalysisPicture, TheBufferModeComesWithItsBuffer) {
    qbs_options* options = nullptr;
    ASSERT_EQ(qbs_options_new(&options), QBS_OK);
    EXPECT_EQ(qbs_options_set_picture(options, QBS_PICTURE_ALLOCATE), QBS_OK);
    EXPECT_EQ(qbs_options_set_picture(options, QBS_PICTURE_BUFFER), QBS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(qbs_options_set_picture_buffer(options, nullptr, 0), QBS_OK);
    EXPECT_EQ(qbs_options_set_picture(options, QBS_PICTURE_BUFFER), QBS_OK);
    Bitmap empty = SmallPicture();
    empty.width = 0;
    empty.pixels.clear();
    empty.imageSize = 0;
    const std::vector<uint8_t> bytes = empty.Bytes();
    qbs_analysis* analysis = nullptr;
    ASSERT_EQ(qbs_analyze_bytes("e.bmp", bytes.data(), bytes.size(), options, &analysis), QBS_OK);
    const uint8_t* rgba = nullptr;
    uint32_t width = 9, height = 9;
    EXPECT_EQ(qbs_analysis_picture(analysis, &rgba, &width, &height), QBS_OK);
    EXPECT_EQ(width, 0u);
    qbs_analysis_free(analysis);
    qbs_options_free(options);
}

ptrdiff_t FailAfterHeaders(void* context, void* buffer, size_t size) {
    Bytes& bytes = *static_cast<Bytes*>(context);
    if (bytes.position >= 54) return -1;
    return ReadBytes(context, buffer, size);
}

int FailToSeek(void*, uint64_t) { return -1; }
int FailToSeekWithOne(void*, uint64_t) { return 1; }

ptrdiff_t GiveTooMuch(void*, void*, size_t size) { return static_cast<ptrdiff_t>(size) + 1; }

TEST(AnalysisErrors, AStreamsErrorMakesNoAnalysis) {
    const std::vector<uint8_t> data = SmallPicture().Bytes();
    Bytes bytes{data};
    const qbs_reader readers[] = {
        {&bytes, FailAfterHeaders, SeekBytes, LengthOfBytes},
        {&bytes, ReadBytes, FailToSeek, LengthOfBytes},
        {&bytes, ReadBytes, FailToSeekWithOne, LengthOfBytes},  // nonzero, not only negative
        {&bytes, GiveTooMuch, nullptr, nullptr},
    };
    for (const qbs_reader& reader : readers) {
        bytes.position = 0;
        qbs_analysis* analysis = reinterpret_cast<qbs_analysis*>(&bytes);
        EXPECT_EQ(qbs_analyze_reader("s.bmp", &reader, nullptr, &analysis), QBS_ERROR_READ_FAILED);
        EXPECT_EQ(analysis, nullptr);
    }
}

TEST(AnalysisErrors, MisuseIsAStatus) {
    qbs_analysis* analysis = nullptr;
    qbs_options* options = nullptr;
    ASSERT_EQ(qbs_options_new(&options), QBS_OK);
    const qbs_reader noRead{nullptr, nullptr, nullptr, nullptr};
    const char* text = nullptr;
    size_t length = 0;
    const uint8_t* rgb = nullptr;
    uint32_t colors = 0;
    const qbs_status statuses[] = {
        qbs_analyze_path(nullptr, nullptr, &analysis),
        qbs_analyze_path("x.bmp", nullptr, nullptr),
        qbs_analyze_bytes(nullptr, "BM", 2, nullptr, &analysis),
        qbs_analyze_bytes("x.bmp", nullptr, 2, nullptr, &analysis),
        qbs_analyze_reader("x.bmp", &noRead, nullptr, &analysis),
        qbs_analyze_reader("x.bmp", nullptr, nullptr, &analysis),
        qbs_options_set_renderings(options, 256),
        qbs_options_set_picture(options, QBS_PICTURE_BUFFER),
        qbs_options_set_picture(options, static_cast<qbs_picture_mode>(7)),
        qbs_options_set_picture_buffer(options, nullptr, 4),
        qbs_options_set_headers_only(nullptr, 1),
        qbs_analysis_render(nullptr, QBS_RENDER_JSON, &text, &length),
        qbs_csv_header(nullptr, 0, nullptr),
        qbs_analysis_palette(nullptr, &rgb, &colors),
        qbs_options_set_past_palette_color(nullptr, rgb),
        qbs_options_set_decode_threads(nullptr, 4),
        qbs_options_set_decode_threads(options, 0),
    };
    for (const qbs_status status : statuses) EXPECT_EQ(status, QBS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(analysis, nullptr);
    ASSERT_EQ(qbs_analyze_bytes("x.bmp", nullptr, 0, options, &analysis), QBS_OK);
    EXPECT_EQ(qbs_analysis_render(analysis, 3, &text, &length), QBS_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(qbs_analysis_verdict(analysis, nullptr), QBS_ERROR_INVALID_ARGUMENT);
    qbs_analysis_free(analysis);
    qbs_options_free(options);
    qbs_analysis_free(nullptr);
    qbs_options_free(nullptr);
}

TEST(AnalysisLibrary, VersionAndStatusWords) {
    EXPECT_STREQ(qbs_version(), QBS_PROJECT_VERSION);
    std::vector<std::string> words;
    for (int status = QBS_OK; status <= QBS_ERROR_BUFFER_TOO_SMALL; ++status) {
        words.push_back(qbs_status_message(static_cast<qbs_status>(status)));
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        EXPECT_FALSE(words[i].empty());
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(words[i], words[j]);
    }
    EXPECT_STREQ(qbs_status_message(static_cast<qbs_status>(99)), "unknown status");
}

// Many threads at once, each on bitmaps of its own kind and on one shared options handle, get
// what one thread alone gets.
TEST(AnalysisLibrary, ThreadsGetWhatOneThreadGets) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    const std::vector<Kind> kinds = Kinds();
    Options options;
    options.Picture(QBS_PICTURE_ALLOCATE);
    std::vector<std::string> alone;
    for (const Kind& kind : kinds) {
        alone.push_back(AllRenderings(Analysis::OfBytes(kind.name, kind.bytes.data(), kind.bytes.size(), options)));
    }
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < mismatches.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                const std::size_t k = (t + static_cast<std::size_t>(round)) % kinds.size();
                const Kind& kind = kinds[k];
                const Analysis analysis = Analysis::OfBytes(kind.name, kind.bytes.data(), kind.bytes.size(), options);
                if (AllRenderings(analysis) != alone[k]) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const int count : mismatches) EXPECT_EQ(count, 0);
}

// Decode threads asked for: the records and the picture of one thread, from every source (only
// files are decoded in bands), with the pool's threads started for a large picture alone.
TEST(AnalysisLibrary, DecodeThreadsGiveTheRecordsOfOneThread) {
    qbs_test::TempDir folder;
    const std::string small = folder.File("small.bmp");
    qbs_test::WriteFile(small, SmallPicture().Bytes());
    Options one;
    one.Picture(QBS_PICTURE_ALLOCATE);
    Options four;
    four.Picture(QBS_PICTURE_ALLOCATE).DecodeThreads(4);
    ASSERT_EQ(four.status(), QBS_OK);
    const int before = qbs_test::LibraryDecodeThreads();
    EXPECT_EQ(AllRenderings(Analysis::OfPath(small, four)), AllRenderings(Analysis::OfPath(small, one)));
    EXPECT_EQ(qbs_test::LibraryDecodeThreads(), before) << "none started for a small picture";

    const struct {
        const char* name;
        Bitmap bitmap;
    } cases[] = {{"24 bits", qbs_test::NoiseBitmap(1201, 1500, 24)},
                 {"8 bits top-down", qbs_test::NoiseBitmap(2201, -2000, 8)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File("large.bmp");
        const std::vector<uint8_t> bytes = c.bitmap.Bytes();
        qbs_test::WriteFile(path, bytes);
        const Analysis alone = Analysis::OfPath(path, one);
        ASSERT_TRUE(alone);
        const std::string expected = AllRenderings(alone) + PictureBytes(alone.Picture());
        EXPECT_EQ(AllRenderings(Analysis::OfPath(path, four)) + PictureBytes(Analysis::OfPath(path, four).Picture()),
                  expected);
        const qbs_descriptor file = OpenFile(path);
        const Analysis byDescriptor = Analysis::OfDescriptor(path, file, four);
        EXPECT_TRUE(CloseFile(file));
        EXPECT_EQ(AllRenderings(byDescriptor) + PictureBytes(byDescriptor.Picture()), expected);
        const Analysis byBytes = Analysis::OfBytes(path, bytes.data(), bytes.size(), four);
        EXPECT_EQ(AllRenderings(byBytes) + PictureBytes(byBytes.Picture()), expected);
    }
#if defined(__linux__)
    EXPECT_GE(qbs_test::LibraryDecodeThreads(), 1) << "the pool's threads, kept for the next picture";
    EXPECT_LE(qbs_test::LibraryDecodeThreads(), 3) << "never more than asked for, less the caller";
#endif
}

// Options with four decode threads, made through the C calls; null if refused.
qbs_options* FourDecodeThreads() {
    qbs_options* options = nullptr;
    if (qbs_options_new(&options) != QBS_OK) return nullptr;
    if (qbs_options_set_decode_threads(options, 4) == QBS_OK) return options;
    qbs_options_free(options);
    return nullptr;
}

// Whether path analyses with options; the analysis is let go.
bool AnalyzesPath(const std::string& path, const qbs_options* options) {
    qbs_analysis* analysis = nullptr;
    const bool made = qbs_analyze_path(path.c_str(), options, &analysis) == QBS_OK;
    qbs_analysis_free(analysis);
    return made;
}

// An options object's decode threads are its own: started by its first large picture, never
// lent to other options, and ended when it is freed, so that the library may be unloaded.
TEST(AnalysisLibrary, DecodeThreadsAreTheOptionsOwnAndEndWithThem) {
#if !defined(__linux__)
    GTEST_SKIP() << "the threads are counted in /proc/self/task";
#endif
    qbs_test::TempDir folder;
    const std::string path = folder.File("large.bmp");
    qbs_test::WriteFile(path, qbs_test::NoiseBitmap(1201, 1500, 24).Bytes());
    qbs_options* const first = FourDecodeThreads();
    qbs_options* const second = FourDecodeThreads();
    ASSERT_TRUE(first != nullptr && second != nullptr);
    const int before = qbs_test::LibraryDecodeThreads();
    EXPECT_TRUE(AnalyzesPath(path, first));
    const int ofFirst = qbs_test::LibraryDecodeThreads() - before;
    EXPECT_GE(ofFirst, 1);
    EXPECT_TRUE(AnalyzesPath(path, first));
    EXPECT_EQ(qbs_test::LibraryDecodeThreads() - before, ofFirst) << "kept for its next picture";
    EXPECT_TRUE(AnalyzesPath(path, second));
    const int ofSecond = qbs_test::LibraryDecodeThreads() - before - ofFirst;
    EXPECT_GE(ofSecond, 1) << "other options start threads of their own";
    qbs_options_free(first);
    EXPECT_EQ(qbs_test::LibraryDecodeThreads() - before, ofSecond);
    qbs_options_free(second);
    EXPECT_EQ(qbs_test::LibraryDecodeThreads(), before);
}

// A child made by fork has the options but none of their threads: it decodes the large picture
// on threads of its own, and frees the options without waiting for threads it never had.
TEST(AnalysisLibrary, AForkedChildFreesOptionsWhoseThreadsItHasNot) {
#if !defined(__linux__)
    GTEST_SKIP() << "fork";
#elif defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread sanitizer starts no thread in a child of a process with threads";
#elif defined(QBS_TESTS_UNDER_QEMU)
    GTEST_SKIP() << "qemu's user mode cannot run the fork of a program that has threads";
#else
    qbs_test::TempDir folder;
    const std::string path = folder.File("large.bmp");
    qbs_test::WriteFile(path, qbs_test::NoiseBitmap(1201, 1500, 24).Bytes());
    qbs_options* const options = FourDecodeThreads();
    ASSERT_TRUE(options != nullptr);
    ASSERT_TRUE(AnalyzesPath(path, options));
    ASSERT_GE(qbs_test::LibraryDecodeThreads(), 1);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        alarm(10);  // a join of a thread the child has not would wait for ever
        const bool analysed = AnalyzesPath(path, options);
        const bool ownThreads = qbs_test::LibraryDecodeThreads() >= 1;
        qbs_options_free(options);
        _exit(analysed && ownThreads && qbs_test::LibraryDecodeThreads() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    qbs_options_free(options);
#endif
}

// Many threads at once decoding large pictures in bands with one options object get the records
// of one thread, on that one object's pool.
TEST(AnalysisLibrary, ThreadsSharingDecodeThreadsGetWhatOneThreadGets) {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    GTEST_SKIP() << "a wasm module without shared memory has one thread";
#endif
    qbs_test::TempDir folder;
    const std::string path = folder.File("large.bmp");
    qbs_test::WriteFile(path, qbs_test::NoiseBitmap(2201, -2000, 8).Bytes());
    Options one;
    one.Picture(QBS_PICTURE_ALLOCATE);
    const Analysis alone = Analysis::OfPath(path, one);
    ASSERT_TRUE(alone);
    const std::string expected = AllRenderings(alone) + PictureBytes(alone.Picture());
    const int before = qbs_test::LibraryDecodeThreads();
    {
        Options four;
        four.Picture(QBS_PICTURE_ALLOCATE).DecodeThreads(4);
        std::vector<int> mismatches(6, 0);
        std::vector<std::thread> threads;
        for (std::size_t t = 0; t < mismatches.size(); ++t) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 4; ++round) {
                    const Analysis analysis = Analysis::OfPath(path, four);
                    if (AllRenderings(analysis) + PictureBytes(analysis.Picture()) != expected) ++mismatches[t];
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (const int count : mismatches) EXPECT_EQ(count, 0);
        EXPECT_LE(qbs_test::LibraryDecodeThreads() - before, 3) << "one pool, never more than asked for, less the caller";
    }
    EXPECT_EQ(qbs_test::LibraryDecodeThreads(), before);
}

// A name is kept byte for byte: UTF-8 in full, and outside Windows any byte.
TEST(AnalysisSources, EveryNameOpens) {
    qbs_test::TempDir folder;
    const std::vector<uint8_t> bytes = SmallPicture().Bytes();
    std::vector<std::string> names = {"gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80.bmp"};
#if !defined(_WIN32)
    names.push_back("not UTF-8 \xFF\xFE.bmp");
#endif
    for (const std::string& name : names) {
        const std::string path = folder.File(name);
        qbs_test::WriteFile(path, bytes);
        const Analysis analysis = Analysis::OfPath(path);
        ASSERT_EQ(analysis.Verdict(), QBS_VERDICT_OK) << analysis.FailureReason();
        EXPECT_NE(analysis.Text().find("File: " + path + "\n"), std::string_view::npos);
#if defined(_WIN32)
        const std::u16string wide = qbs_test::ToUtf16(path);
        qbs_analysis* widely = nullptr;
        ASSERT_EQ(qbs_analyze_path_w(reinterpret_cast<const wchar_t*>(wide.c_str()), nullptr, &widely), QBS_OK);
        const char* text = nullptr;
        size_t length = 0;
        ASSERT_EQ(qbs_analysis_render(widely, QBS_RENDER_TEXT, &text, &length), QBS_OK);
        EXPECT_EQ(std::string(text, length), analysis.Text());
        qbs_analysis_free(widely);
#endif
    }
}

}  // namespace

extern "C" int qbs_test_analysis_from_c(void);

TEST(AnalysisLibrary, CallableFromC) { EXPECT_EQ(qbs_test_analysis_from_c(), 1); }
