// bmpreport: reports on Windows bitmap (BMP) files, on standard output or into report files.
#include <string>
#include <vector>

#include "Command.h"

#if defined(_WIN32)
#include <windows.h>

#include <cstdlib>

#include "entry/NarrowPath.h"

// The wide arguments can spell every file name; their narrow form in the ANSI code page, which
// the program's manifest makes UTF-8, is what the rest of the command and the library work on.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> narrow;
    for (int i = 0; i < argc; ++i) {
        char* converted = qbs::ConvertToNarrowPath(reinterpret_cast<const char16_t*>(argv[i]));
        narrow.emplace_back(converted != nullptr ? converted : "");
        std::free(converted);
    }
    std::vector<char*> pointers;
    for (std::string& text : narrow) pointers.push_back(&text[0]);
    pointers.push_back(nullptr);
    return bmpreport::RunCommand(argc, pointers.data());
}

#else

int main(int argc, char** argv) { return bmpreport::RunCommand(argc, argv); }

#endif
