/*
 * Supplies the tests with temporary folders and files, files read and written byte for byte, and
 * the text a call prints. A capture points a descriptor at a temporary file, lets the code under
 * test write, then points the descriptor back and reads the file. CaptureStdoutOf flushes stdout
 * before and after the call, because text still in the stdio buffer would land on the wrong side
 * of the switch. RunBMPReport and AnalyzeToString both run their call inside such a capture and
 * hand back the report beside the printed text.
 */
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "QuorlinBMPStats.h"
#include "Streams.h"
#include "report/AnalyzeBitmap.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
// The Windows C runtime spells these calls with an underscore; the macros let one set of redirect
// functions serve both platforms.
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
#define close _close
#else
#include <unistd.h>
#endif

#if defined(__EMSCRIPTEN__)
#include <emscripten.h>
#endif

namespace fs = std::filesystem;

namespace qbs_test {

TempDir::TempDir() {
    std::random_device device;
    std::mt19937_64 random(device());
    for (;;) {
        path_ = fs::temp_directory_path() / ("qbs-test-" + std::to_string(random()));
        // create_directory returns false when the folder is already there, so a taken name leads
        // to another draw, while a failure such as a missing parent throws and ends the loop.
        if (fs::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing; an exception leaving a
    // destructor would end the whole test program.
    fs::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const {
    const auto u8 = (path_ / fs::u8path(name)).u8string();
    // Copying by iterators compiles whether u8string gives a std::string (C++17) or a
    // std::u8string (C++20).
    return std::string(u8.begin(), u8.end());
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Binary mode keeps Windows from turning each LF byte into CR LF, which would corrupt a
    // bitmap.
    std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::ostringstream text;
    // When the file did not open, this inserts nothing and only sets a fail bit on text, so str()
    // is still an empty string.
    text << in.rdbuf();
    return text.str();
}

std::string ReadReport(const std::string& path) { return FoldLineEnds(ReadFile(path)); }

std::string FoldLineEnds(const std::string& text) {
#if defined(_WIN32)
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only right before an LF: "a\r\nb" becomes "a\nb", while a lone CR or one at
        // the very end stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        folded.push_back(text[i]);
    }
    return folded;
#else
    return text;
#endif
}

bool FileExists(const std::string& path) {
    std::error_code ignored;
    return fs::exists(fs::u8path(path), ignored);
}

int LibraryDecodeThreads() {
    int count = 0;
#if defined(__linux__)
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        // The kernel ends the name in comm with a newline, hence the one in the comparison. A
        // thread that ends before its file is read gives an empty string and is not counted.
        count += ReadFile((task.path() / "comm").string()) == "qbs-decode\n" ? 1 : 0;
    }
#endif
    return count;
}

std::u16string ToUtf16(const std::string& utf8) {
    const auto u8 = fs::u8path(utf8).u16string();
    return std::u16string(u8.begin(), u8.end());
}

std::FILE* OpenTempFile() {
#if defined(_WIN32)
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = fs::temp_directory_path() /
                              ("qbs-" + std::to_string(device()) + std::to_string(device()) + ".tmp");
        // _O_EXCL makes the open fail if the name is taken, so two processes cannot share a file;
        // _O_TEMPORARY deletes the file when its descriptor is closed. Any failure draws a new
        // name, up to 100 times.
        const int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                              _S_IREAD | _S_IWRITE);
        // The stream takes over the descriptor, so fclose closes both and the file goes with them.
        if (fd >= 0) return _fdopen(fd, "w+b");
    }
    return nullptr;
#else
    return std::tmpfile();
#endif
}

namespace {

#if defined(__EMSCRIPTEN__)
// Under node, emscripten's dup and dup2 copy a stream together with its host descriptor, and
// closing either copy closes that descriptor for both: a dup2 back would close the capture file
// under its FILE and later let the host hand the freed number to any file the program opens. The
// stream of the descriptor is pointed at the capture file's host descriptor instead, and back after.
EM_JS(int, RedirectDescriptor, (int fd, int to), {
    var stream = FS.getStream(fd);
    var was = stream.nfd;
    stream.nfd = FS.getStream(to).nfd;
    return was;
});
// Here saved is a host descriptor number, not a copy the program opened, so there is nothing to
// close.
EM_JS(void, RestoreDescriptor, (int fd, int saved), { FS.getStream(fd).nfd = saved; });
#else
int RedirectDescriptor(int fd, int to) {
    // The copy keeps the original target open, since dup2 closes fd before reusing its number.
    const int saved = dup(fd);
    dup2(to, fd);
    return saved;
}
void RestoreDescriptor(int fd, int saved) {
    dup2(saved, fd);
    // Without this close each capture would leak one descriptor.
    close(saved);
}
#endif

// Aborts rather than return null, because the constructor passes the result straight to fileno.
std::FILE* OpenCaptureFile() {
    std::FILE* file = OpenTempFile();
    if (file == nullptr) {
        std::fprintf(stderr, "tests: cannot create a temporary file to capture output\n");
        std::abort();
    }
    return file;
}

}  // namespace

// Members are initialized in the order the class declares them, so file_ must stay declared before
// saved_, whose initializer uses it.
DescriptorCapture::DescriptorCapture(int fd)
    : fd_(fd), file_(OpenCaptureFile()), saved_(RedirectDescriptor(fd, fileno(file_))) {}

DescriptorCapture::~DescriptorCapture() {
    // Covers a capture that was never taken, for instance when the captured call throws; a null
    // file_ marks one already taken.
    if (file_ != nullptr) Take();
}

// To be called at most once: it gives up both the saved descriptor and the file. The descriptor is
// restored first, so nothing more is written to the file while it is read.
std::string DescriptorCapture::Take() {
    RestoreDescriptor(fd_, saved_);
    const std::string text = ReadWholeStream(file_);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

std::string CaptureStdoutOf(void (*fn)(void*), void* context) {
    std::fflush(stdout);
    DescriptorCapture out(fileno(stdout));
    fn(context);
    std::fflush(stdout);
    return FoldLineEnds(out.Take());
}

ReportRun RunBMPReport(const char16_t* bitmapPath, const char16_t* reportPath,
                       const std::string& reportToRead) {
    ReportRun run;
    // The capture returns only the printed text, so the lambda stores the result code through its
    // reference to run.
    run.console = CaptureStdout([&] { run.result = BMPReport(bitmapPath, reportPath); });
    // An empty reportToRead means there is no file to read back, and run.report stays empty.
    if (!reportToRead.empty()) run.report = ReadReport(reportToRead);
    return run;
}

ReportRun RunBMPReport(const std::string& bitmapPath, const std::string& reportPath) {
    const std::u16string bitmap = ToUtf16(bitmapPath);
    const std::u16string report = ToUtf16(reportPath);
    return RunBMPReport(bitmap.c_str(), report.c_str(), reportPath);
}

std::string AnalyzeToString(const char* bitmapPath, std::string* console) {
    std::FILE* report = OpenTempFile();
    const std::string printed = CaptureStdout([&] { qbs::AnalyzeBitmap(bitmapPath, report); });
    if (console != nullptr) *console = printed;
    // Read without folding line ends: the stream is binary, so the text comes back as it was
    // written.
    const std::string text = ReadWholeStream(report);
    std::fclose(report);
    return text;
}

std::string ReportFor(const std::vector<uint8_t>& bitmap) {
    TempDir dir;
    const std::string path = dir.File("image.bmp");
    WriteFile(path, bitmap);
    return AnalyzeToString(path.c_str());
}

std::string Between(const std::string& text, const std::string& begin, const std::string& end) {
    const std::size_t first = text.find(begin);
    // A missing begin makes last npos too, so the one test below covers both cases. Between("a: 1;
    // b", "a:", ";") finds 0 and 4 and returns "a: 1".
    const std::size_t last = first == std::string::npos ? first : text.find(end, first + begin.size());
    if (last == std::string::npos) return text;
    return text.substr(first, last - first);
}

}  // namespace qbs_test
