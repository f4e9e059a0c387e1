#include "Inputs.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "FileSystem.h"

namespace bmpreport {
namespace {

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (IsPathSeparator(folder.back())) return folder + name;
    return folder + kPathSeparator + name;
}

void Report(const std::function<void(Input&&)>& take, std::string path, std::string reportName) {
    Input input;
    input.path = std::move(path);
    input.reportName = std::move(reportName);
    take(std::move(input));
}

void Problem(const std::function<void(Input&&)>& take, const std::string& path,
             const std::string& what) {
    Input input;
    input.isBitmap = false;
    input.problem = path + ": " + what;
    take(std::move(input));
}

// Depth first, each folder's entries in name order. The folders on the way down are remembered by
// identity, so that a link back to one of them is seen as the cycle it is.
void WalkFolder(const std::string& root, bool followLinks,
                const std::function<void(Input&&)>& take) {
    struct Level {
        std::string path;
        std::string reportName;
        FileIdentity identity;
        std::vector<FolderEntry> entries;
        std::size_t next = 0;
    };
    std::vector<Level> levels;
    const auto enter = [&](const std::string& path, const std::string& reportName) {
        Level level;
        level.path = path;
        level.reportName = reportName;
        if (qbs::IdentifyFile(path.c_str(), &level.identity)) {
            for (const Level& outer : levels) {
                if (outer.identity == level.identity) {
                    Problem(take, path, "symbolic link cycle, not followed");
                    return;
                }
            }
        }
        int error = 0;
        if (!ListFolder(path, level.entries, &error)) {
            Problem(take, path, ErrorText(error));
            return;
        }
        levels.push_back(std::move(level));
    };
    enter(root, FolderLabelOf(root));
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == level.entries.size()) {
            levels.pop_back();
            continue;
        }
        const FolderEntry& entry = level.entries[level.next++];
        const std::string path = Join(level.path, entry.name);
        const std::string reportName = Join(level.reportName, entry.name);
        if (entry.kind == PathKind::kFolder) {
            if (!entry.link || followLinks) enter(path, reportName);  // may grow levels
        } else if (entry.kind == PathKind::kRegular && HasBitmapExtension(entry.name)) {
            // FIFOs, devices and broken links in a folder are no bitmap files, whatever their name.
            Report(take, path, reportName);
        }
    }
}

void ProducePath(const Arguments& arguments, const std::string& path,
                 const std::function<void(Input&&)>& take) {
    if (KindOf(path) == PathKind::kFolder) {
        if (arguments.recursive) {
            WalkFolder(path, arguments.followLinks, take);
        } else {
            Problem(take, path, "Is a directory (use -r to walk it)");
        }
        return;
    }
    // Whatever else it is, it was named, so it is reported: a missing file gets its error line.
    Report(take, path, FileNameOf(path));
}

// One path a record, ending in a newline or a NUL; the last may lack its end.
bool ReadRecord(std::FILE* list, char end, std::string& record) {
    record.clear();
    int c;
    while ((c = std::getc(list)) != EOF) {
        if (c == static_cast<unsigned char>(end)) return true;
        record.push_back(static_cast<char>(c));
    }
    return !record.empty();
}

}  // namespace

bool HasBitmapExtension(const std::string& name) {
    if (name.size() < 5) return false;  // a name of its own before the extension
    std::string extension = name.substr(name.size() - 4);
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension == ".bmp" || extension == ".dib" || extension == ".rle";
}

std::string FileNameOf(const std::string& path) {
    std::size_t end = path.size();
    while (end > 0 && IsPathSeparator(path[end - 1])) --end;
    std::size_t start = end;
    while (start > 0 && !IsPathSeparator(path[start - 1])) --start;
#if defined(_WIN32)
    if (start == 0 && end >= 2 && path[1] == ':') start = 2;  // "C:name"
#endif
    const std::string name = path.substr(start, end - start);
    // "." or ".." would lead out of the report folder.
    if (name.empty() || name == "." || name == "..") return "";
    return name;
}

std::string FolderLabelOf(const std::string& path) { return FileNameOf(path); }

void ProduceInputs(const Arguments& arguments, const std::function<void(Input&&)>& take) {
    for (const std::string& path : arguments.paths) ProducePath(arguments, path, take);
    if (!arguments.hasPathList) return;

    const bool fromStandardInput = arguments.pathList == "-";
    std::FILE* list = fromStandardInput ? stdin : std::fopen(arguments.pathList.c_str(), "rb");
    if (list == nullptr) {
        Problem(take, arguments.pathList, ErrorText(errno));
        return;
    }
    std::string record;
    const char end = arguments.nulSeparated ? '\0' : '\n';
    while (ReadRecord(list, end, record)) {
        if (!record.empty()) ProducePath(arguments, record, take);
    }
    if (std::ferror(list)) Problem(take, fromStandardInput ? "-" : arguments.pathList, ErrorText(EIO));
    if (!fromStandardInput) std::fclose(list);
}

}  // namespace bmpreport
