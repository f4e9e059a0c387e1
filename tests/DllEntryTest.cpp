// The DLL as a host that loads it at run time sees it: BMPReport found by its plain name, and a call
// through the header's type. Windows only.
#include <windows.h>

#include <gtest/gtest.h>

#include "BitmapBuilder.h"
#include "QuorlinBMPStats.h"
#include "TestSupport.h"

#if defined(__i386__)
// StdcallDefaultCaller.c, compiled with -mrtd (callee-pops by default).
extern "C" int32_t __cdecl QbsReportFromStdcallDefaultCaller(const char16_t* bitmapPath,
                                                              const char16_t* reportPath);
#endif

namespace {

using namespace qbs_test;

const std::string kBanner = "\n*****         BMP BITMAP ANALYZER v1.0 (C90)         *****\n";
const std::string kWidthLine = "Image Width:               3 pixels\n";

class DllEntry : public testing::Test {
protected:
    void SetUp() override { WriteFile(bitmap_, SolidBitmap(3, 2, 24, 10, 20, 30).Bytes()); }
    void TearDown() override {
        if (module_ != nullptr) FreeLibrary(module_);
    }

    TempDir dir_;
    const std::string bitmap_ = dir_.File("image.bmp");
    const std::string report_ = dir_.File("report.txt");
    HMODULE module_ = nullptr;
};

TEST_F(DllEntry, HostFindsTheUndecoratedNameAndCallsIt) {
    module_ = LoadLibraryW(L"QuorlinBMPStats.dll");
    ASSERT_NE(module_, nullptr) << GetLastError();
    FARPROC found = GetProcAddress(module_, "BMPReport");
    ASSERT_NE(found, nullptr);
    // The same function the import library binds the test program to.
    EXPECT_EQ(reinterpret_cast<void*>(found), reinterpret_cast<void*>(&BMPReport));
    // Decorations of __cdecl and __stdcall on 32-bit x86: none may be what a host has to ask for.
    for (const char* decorated : {"_BMPReport", "_BMPReport@8", "BMPReport@8"}) {
        EXPECT_EQ(GetProcAddress(module_, decorated), nullptr) << decorated;
    }

    const auto call = reinterpret_cast<decltype(&BMPReport)>(reinterpret_cast<void (*)()>(found));
    const std::u16string bitmap = ToUtf16(bitmap_), report = ToUtf16(report_);
    int32_t result = 0;
    const std::string console = CaptureStdout([&] { result = call(bitmap.c_str(), report.c_str()); });
    EXPECT_EQ(result, 999);
    EXPECT_EQ(FoldLineEnds(console), kBanner);
    EXPECT_NE(ReadReport(report_).find(kWidthLine), std::string::npos) << ReadReport(report_);
}

#if defined(__i386__)
// The header names the convention, so a caller built with __stdcall as its default still makes a
// __cdecl call (StdcallDefaultCaller.c checks the type it sees while compiling).
TEST_F(DllEntry, CallerWithACalleePopsDefaultCallsItAsCdecl) {
    const std::u16string bitmap = ToUtf16(bitmap_), report = ToUtf16(report_);
    int32_t result = 0;
    const std::string console = CaptureStdout(
        [&] { result = QbsReportFromStdcallDefaultCaller(bitmap.c_str(), report.c_str()); });
    EXPECT_EQ(result, 999);
    EXPECT_EQ(FoldLineEnds(console), kBanner);
    EXPECT_NE(ReadReport(report_).find(kWidthLine), std::string::npos) << ReadReport(report_);
}
#endif

}  // namespace
