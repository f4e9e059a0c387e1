// Files, paths and captured output for the tests.
#ifndef QBS_TESTS_TEST_SUPPORT_H
#define QBS_TESTS_TEST_SUPPORT_H

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace qbs_test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // A path inside the folder, as a UTF-8 string.
    std::string File(const std::string& name) const;

private:
    std::filesystem::path path_;
};

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
void WriteFile(const std::string& path, const std::string& text);
// The whole file, or an empty string if it does not open.
std::string ReadFile(const std::string& path);
// A report file as the tests compare it: a Windows text-mode report ends its lines with CR LF, the
// one difference allowed between platforms, so each CR LF reads as LF there.
std::string ReadReport(const std::string& path);
// The text with each CR LF read as LF on Windows; unchanged elsewhere.
std::string FoldLineEnds(const std::string& text);
bool FileExists(const std::string& path);

std::u16string ToUtf16(const std::string& utf8);

// The analysis library's decode threads in this process: Linux names them; elsewhere none are
// counted.
int LibraryDecodeThreads();

// A binary temporary file, removed when closed; use it instead of std::tmpfile. The Windows C
// runtime's tmpfile creates its file in the root folder of the current drive, which ordinary users
// may not write to, under names that test processes running side by side can both pick.
std::FILE* OpenTempFile();

// Runs BMPReport and collects what it printed on standard output and what the report file holds.
struct ReportRun {
    int32_t result = 0;
    std::string console;
    std::string report;
};
ReportRun RunBMPReport(const std::string& bitmapPath, const std::string& reportPath);
ReportRun RunBMPReport(const char16_t* bitmapPath, const char16_t* reportPath,
                       const std::string& reportToRead);

// Runs the analysis driver on a report stream of the test's own; returns the report text and
// stores what went to standard output in console (when given).
std::string AnalyzeToString(const char* bitmapPath, std::string* console = nullptr);
// Writes the bitmap into a temporary file and returns its report.
std::string ReportFor(const std::vector<uint8_t>& bitmap);

// Sends a descriptor (1 or 2) into a temporary file until Take, which returns what was written.
class DescriptorCapture {
public:
    explicit DescriptorCapture(int fd);
    ~DescriptorCapture();
    DescriptorCapture(const DescriptorCapture&) = delete;
    DescriptorCapture& operator=(const DescriptorCapture&) = delete;
    std::string Take();

private:
    int fd_;
    std::FILE* file_;
    int saved_;
};

// Calls fn with standard output sent to a temporary file; returns what it printed.
template <typename Fn>
std::string CaptureStdout(Fn&& fn);

std::string CaptureStdoutOf(void (*fn)(void*), void* context);

template <typename Fn>
std::string CaptureStdout(Fn&& fn) {
    return CaptureStdoutOf([](void* context) { (*static_cast<Fn*>(context))(); }, &fn);
}

// The part of text from the first occurrence of begin up to, not including, the following end;
// the whole text when either is missing, so that a failing test shows what it got.
std::string Between(const std::string& text, const std::string& begin, const std::string& end);

}  // namespace qbs_test

#endif
