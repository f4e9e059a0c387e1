// Writes the report about BITMAP into REPORT from C++.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include <QuorlinBMPStats.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s BITMAP REPORT\n", argv[0]);
        return 2;
    }
    // A path converts from the system's narrow encoding (UTF-8 on Linux, the ANSI code page on
    // Windows) to UTF-16, and refuses a name that is not valid in it.
    std::u16string bitmap, report;
    try {
        bitmap = std::filesystem::path(argv[1]).u16string();
        report = std::filesystem::path(argv[2]).u16string();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.what());
        return 2;
    }
    // The result is always 999: success shows in the report and on standard output.
    BMPReport(bitmap.c_str(), report.c_str());
    return 0;
}
