#include "TwoPathForm.h"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "ExitStatus.h"
#include "QuorlinBMPStatsAnalysis.hpp"
#include "ReportFile.h"
#include "ReportFolder.h"
#include "TemporaryFiles.h"
#include "entry/ReportEntry.h"
#include "entry/SameFile.h"
#include "render/ShownName.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bmpreport {
namespace {

using qbs::ReportOutcome;

// Where the report goes.
struct Place {
    enum Kind { kNewFile, kReportFile, kOpened, kCannotCreate, kNoPlace } kind = kNoPlace;
    int fd = -1;  // kOpened: open for writing, the command's own
    FolderHandle folder;  // kNewFile, kReportFile
    std::string leaf;
    FileIdentity identity;  // kReportFile: of the report looked at
    std::shared_ptr<HeldFile> held = std::make_shared<HeldFile>();  // that report, open
};

Place Just(Place::Kind kind) {
    Place place;
    place.kind = kind;
    return place;
}

void CloseDescriptor(int fd) {
#if defined(_WIN32)
    _close(fd);
#else
    close(fd);
#endif
}

// A regular file or nothing at the name; any other kind was looked at before.
Place ReportFileAt(Place place) {
    switch (LookAtName(*place.folder, place.leaf, &place.identity, place.held.get())) {
        case NameHolds::kNothing: place.kind = Place::kNewFile; break;
        case NameHolds::kReport: place.kind = Place::kReportFile; break;
        default: place.kind = Place::kNoPlace; break;
    }
    return place;
}

#if defined(_WIN32)

Place PlaceOf(const std::string& path) {
    Place place;
    place.folder = OpenFolderOf(path, &place.leaf);
    if (place.leaf.empty()) return Just(Place::kCannotCreate);
    // The name itself, never what a reparse point leads to.
    HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        place.kind = Place::kNewFile;  // creating it tells why, if it cannot be made
        return place;
    }
    const bool device = GetFileType(handle) == FILE_TYPE_CHAR;
    CloseHandle(handle);
    if (!device) return ReportFileAt(place);
    // NUL, CON and the like are names of the system's in every folder: no one can swap them.
    place.fd = _open(path.c_str(), _O_WRONLY | _O_NOINHERIT);
    place.kind = place.fd >= 0 ? Place::kOpened : Place::kCannotCreate;
    return place;
}

bool IsTheBitmap(int /*fd*/, const std::string& /*bitmap*/) {
    // A device has no file index, and a report file is checked by its name.
    return false;
}

#else

Place PlaceOf(const std::string& path) {
    Place place;
    const int own = OwnDescriptorNamed(path);
    if (own >= 0) {
        // Written to the descriptor itself, as the shell set it up, never opened anew.
        place.fd = fcntl(own, F_DUPFD_CLOEXEC, 3);
        place.kind = place.fd >= 0 ? Place::kOpened : Place::kCannotCreate;
        return place;
    }
    place.folder = OpenFolderOf(path, &place.leaf);
    if (!place.folder || place.leaf.empty() || place.leaf == "." || place.leaf == "..") {
        return Just(Place::kCannotCreate);
    }
    const int at = place.folder->descriptor();
    struct stat status;
    if (fstatat(at, place.leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        place.kind = Place::kNewFile;  // creating it tells why, if it cannot be made
        return place;
    }
    if (S_ISREG(status.st_mode)) return ReportFileAt(place);
    if (!S_ISCHR(status.st_mode)) return place;
    // Opened for writing only as a device, and decided on what the open gave: whatever was
    // swapped in since the look, a link is not followed, a FIFO does not stall the open, a
    // terminal does not become the process's own.
    place.fd = openat(at, place.leaf.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (place.fd < 0) {
        place.kind = errno == ELOOP ? Place::kNoPlace : Place::kCannotCreate;
        return place;
    }
    struct stat opened;
    if (fstat(place.fd, &opened) != 0 || !S_ISCHR(opened.st_mode)) {
        close(place.fd);
        return Just(Place::kNoPlace);
    }
    // The report leaves in one write, which waits for the device as any write to it would.
    const int flags = fcntl(place.fd, F_GETFL);
    if (flags >= 0) fcntl(place.fd, F_SETFL, flags & ~O_NONBLOCK);
    place.kind = Place::kOpened;
    return place;
}

bool IsTheBitmap(int fd, const std::string& bitmap) {
    struct stat status;
    FileIdentity input;
    return fstat(fd, &status) == 0 && qbs::IdentifyFile(bitmap.c_str(), &input) &&
           input == FileIdentity{static_cast<uint64_t>(status.st_dev),
                                 static_cast<uint64_t>(status.st_ino)};
}

#endif

std::FILE* OpenStream(int fd) {
#if defined(_WIN32)
    return _fdopen(fd, "w");
#else
    return fdopen(fd, "w");
#endif
}

// The report into the stream, as the library writes it: the error line of a failure on standard
// output too, after the report. The bitmap is read as the library reads it, whatever it is.
ReportOutcome WriteReport(const std::string& bitmap, std::FILE* stream) {
    // The report leaves in one write, as the library's does; the banner before it, in case
    // both go to one place.
    std::setvbuf(stream, nullptr, _IONBF, 0);
    std::fflush(stdout);
    quorlinbmpstats::Options options;
    options.Renderings(QBS_RENDER_TEXT).AnyFile();
    const quorlinbmpstats::Analysis analysis = quorlinbmpstats::Analysis::OfPath(bitmap, options);
    const std::string_view report = analysis.Text();
    const bool failed = !analysis.FailureKind().empty();
    // A report that memory ran out for is not written at all.
    bool writeFailed = !analysis;
    if (!writeFailed) {
        writeFailed = std::fwrite(report.data(), 1, report.size(), stream) != report.size();
        if (failed) std::fwrite(report.data(), 1, report.size(), stdout);
    }
    writeFailed = writeFailed || std::ferror(stream) != 0;
    if (std::fclose(stream) != 0 || writeFailed) return ReportOutcome::kNotWritten;
    return failed ? ReportOutcome::kErrorLine : ReportOutcome::kFullReport;
}

ReportOutcome WriteToOpened(const std::string& bitmap, int fd) {
    if (IsTheBitmap(fd, bitmap)) {
        CloseDescriptor(fd);
        return ReportOutcome::kInputFile;
    }
    std::FILE* stream = OpenStream(fd);
    if (stream == nullptr) {
        CloseDescriptor(fd);
        return ReportOutcome::kNotCreated;
    }
    return WriteReport(bitmap, stream);
}

void Tell(const std::string& report, const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "bmpreport: %s: %s\n", qbs::ShownName(report).c_str(), what.c_str());
}

// The report under a temporary name in the folder, then put in place: over the report looked at,
// or at a name that was free.
ReportOutcome WriteReportFile(const std::string& bitmap, const std::string& report, Place& place) {
    const Folder& folder = *place.folder;
    if (place.kind == Place::kReportFile) {
        FileIdentity input;
        if (qbs::IdentifyFile(bitmap.c_str(), &input) && input == place.identity) {
            return ReportOutcome::kInputFile;
        }
    }
    PrepareTemporaryFiles();
    TemporaryFile temporary;
    int error = 0;
    const int fd = CreateTemporaryFile(folder, true, &temporary, &error);
    if (fd < 0) return ReportOutcome::kNotCreated;
    std::FILE* stream = OpenStream(fd);
    if (stream == nullptr) {
        CloseDescriptor(fd);
        RemoveTemporaryFile(folder, temporary);
        return ReportOutcome::kNotCreated;
    }
    const ReportOutcome written = WriteReport(bitmap, stream);
    if (written == ReportOutcome::kNotWritten) {
        RemoveTemporaryFile(folder, temporary);
        return written;
    }
    if (place.kind == Place::kNewFile) {
        error = PutInPlaceIfFree(folder, temporary, place.leaf);
        if (error == 0) return written;
        if (error != EEXIST) return ReportOutcome::kNotWritten;
        // Something came to the name since it was free (or the system cannot rename only to a
        // free name): it too is replaced only if a report.
        const NameHolds holds = LookAtName(folder, place.leaf, &place.identity, place.held.get());
        if (holds != NameHolds::kReport && holds != NameHolds::kNothing) {
            RemoveTemporaryFile(folder, temporary);
            Tell(report, NotReplacedBecause(holds));
            return ReportOutcome::kNotWritten;
        }
    }
    const Replacement replacement = ReplaceReport(folder, temporary, place.leaf, place.identity);
    if (replacement.error == 0) return written;
    if (replacement.error == EEXIST) {
        Tell(report, replacement.keptAs.empty()
                         ? NotReplacedBecause(replacement.found)
                         : std::string("changed while the report was put in place; what was there "
                                       "is kept as ") +
                               qbs::ShownName(replacement.keptAs) + " in its folder");
    }
    return ReportOutcome::kNotWritten;
}

}  // namespace

int OwnDescriptorNamed(const std::string& path) {
#if defined(_WIN32)
    (void)path;
    return -1;
#else
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    const std::string prefix = "/dev/fd/";
    if (path.compare(0, prefix.size(), prefix) != 0 || path.size() == prefix.size() ||
        path.size() > prefix.size() + 9) {
        return -1;
    }
    int fd = 0;
    for (std::size_t i = prefix.size(); i < path.size(); ++i) {
        if (path[i] < '0' || path[i] > '9') return -1;
        fd = fd * 10 + (path[i] - '0');
    }
    return fd;
#endif
}

bool RunTwoPathForm(const std::string& bitmap, const std::string& report, int* status) {
    Place place = PlaceOf(report);
    if (place.kind == Place::kNoPlace) return false;
    qbs::PrintBanner();
    ReportOutcome outcome = ReportOutcome::kNotCreated;
    switch (place.kind) {
        case Place::kOpened: outcome = WriteToOpened(bitmap, place.fd); break;
        case Place::kNewFile:
        case Place::kReportFile: outcome = WriteReportFile(bitmap, report, place); break;
        case Place::kCannotCreate:
        case Place::kNoPlace: break;
    }
    qbs::PrintReportFileError(outcome, report.c_str());
    std::fflush(stdout);
    *status = outcome == ReportOutcome::kFullReport ? kExitOk : kExitFailed;
    return true;
}

}  // namespace bmpreport
