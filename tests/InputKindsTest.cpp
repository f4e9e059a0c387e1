// Paths that are not plain files, and reports that cannot be written: every case ends in a
// matching line or a report, never in a hang, a crash or a report cut short without a word.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "BitmapBuilder.h"
#include "ReportFrame.h"
#include "TestSupport.h"

namespace {

using namespace qbs_test;

const std::string kHeaderLine = "Error: Cannot read BMP file header\n";

TEST(UnwritableReport, FullDeviceIsToldOnTheConsole) {
    if (!FileExists("/dev/full")) GTEST_SKIP() << "/dev/full is absent";
    TempDir dir;
    const std::string bitmap = dir.File("image.bmp");
    WriteFile(bitmap, SolidBitmap(4, 4, 24, 1, 2, 3).Bytes());
    const std::string writeLine = "Error: Cannot write report file '/dev/full'\n";
    // Reading /dev/full never ends, so the report is not read back.
    const auto run = [](const std::string& path) {
        const std::u16string wide = ToUtf16(path);
        return RunBMPReport(wide.c_str(), u"/dev/full", "");
    };

    const ReportRun full = run(bitmap);
    EXPECT_EQ(full.result, 999);
    EXPECT_EQ(full.console, kBanner + writeLine);

    const std::string missing = dir.File("missing.bmp");
    const ReportRun error = run(missing);
    EXPECT_EQ(error.result, 999);
    EXPECT_EQ(error.console, kBanner + "Error: Cannot open file '" + missing + "'\n" + writeLine);
}

struct SpecialCase {
    const char* name;
    std::string path;
};

TEST(SpecialBitmapPaths, ReadAsEmptyGiveTheFileHeaderLine) {
    TempDir dir;
#if defined(_WIN32)
    // Windows opens no directory as a file, and has no FIFOs.
    const std::string folder = dir.path().string();
    const ReportRun opened = RunBMPReport(folder, dir.File("folder.txt"));
    EXPECT_EQ(opened.report, "Error: Cannot open file '" + folder + "'\n");
    std::vector<SpecialCase> cases;
#else
    const std::string fifo = dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::vector<SpecialCase> cases = {{"a directory", dir.path().string()},
                                      {"a FIFO with no writer", fifo}};
#endif
    if (FileExists("/dev/null")) cases.push_back({"/dev/null", "/dev/null"});
    const std::string report = dir.File("report.txt");
    for (const SpecialCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportRun run = RunBMPReport(c.path, report);
        EXPECT_EQ(run.result, 999);
        EXPECT_EQ(run.report, kHeaderLine);
        EXPECT_EQ(run.console, kBanner + kHeaderLine);
    }
}

// Everything after the File line, which names the path.
std::string AfterFileLine(const std::string& report) {
    const std::size_t file = report.find("\nFile: ");
    if (file == std::string::npos) return "no File line in:\n" + report;
    return report.substr(report.find('\n', file + 1));
}

// A pipe cannot seek, so its reads go on from byte 54; with the palette or the pixel data right
// there the report matches the file's own.
TEST(SpecialBitmapPaths, PipeGivesTheFileReportForDataAtByte54) {
#if defined(_WIN32)
    GTEST_SKIP() << "no path names a pipe's end on Windows";
#elif defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "under node, /proc/self/fd names node's descriptors, not the module's";
#else
    Bitmap eightBit;
    eightBit.bitsPerPixel = 8;
    eightBit.width = 4;
    eightBit.height = 2;
    for (int i = 0; i < 256; ++i) {
        eightBit.AddPaletteEntry(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i),
                                 static_cast<uint8_t>(i / 2));
    }
    eightBit.pixels = {0, 1, 2, 3, 4, 5, 6, 7};
    Bitmap twentyFour = SolidBitmap(3, 3, 24, 200, 100, 50);
    twentyFour.pixels[0] = 7;
    const std::vector<std::pair<const char*, Bitmap>> cases = {{"8 bpp", eightBit},
                                                               {"24 bpp", twentyFour}};
    TempDir dir;
    for (const auto& [name, bitmap] : cases) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = bitmap.Bytes();
        ASSERT_LT(bytes.size(), 4096u) << "must fit the pipe's buffer";
        const std::string file = dir.File("image.bmp");
        WriteFile(file, bytes);
        const std::string fromFile = AnalyzeToString(file.c_str());

        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(ends[1]);
        const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
        const std::string fromPipe = AnalyzeToString(path.c_str());
        close(ends[0]);

        ASSERT_GT(fromFile.size(), 1000u);
        EXPECT_NE(fromPipe.find("\nFile: " + path + "\n"), std::string::npos);
        EXPECT_EQ(AfterFileLine(fromPipe), AfterFileLine(fromFile));
    }
#endif
}

}  // namespace
