// Report files put in place whole: written under a temporary name in their own folder, then
// renamed onto their name, which may only hold an earlier report of this command. A reader,
// another run, a full disk or a kill never sees a partial report, and a link or a hard link at
// the name is replaced as a name, never written through.
#ifndef BMPREPORT_REPORT_FILE_H
#define BMPREPORT_REPORT_FILE_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "FileSystem.h"
#include "QuorlinBMPStatsAnalysis.h"
#include "ReportFolder.h"

namespace bmpreport {

// A file under a name that no report has (".bmpreport-PID-N.tmp"), tracked for the signals until
// it is renamed or removed.
struct TemporaryFile {
    std::string name;
    FileIdentity identity;  // what the report's name leads to once it is put in place
    int slot = -1;
};

// Creates a new temporary file in the folder, open for writing; text files end their lines in
// CR LF on Windows. Returns the descriptor, or -1 with the errno-style error.
int CreateTemporaryFile(const Folder& folder, bool text, TemporaryFile* file, int* error);

// The pieces one after the other in a new temporary file, closed; 0 or the error, with nothing
// left behind.
int WriteTemporaryFile(const Folder& folder, std::initializer_list<std::string_view> pieces,
                       bool text, TemporaryFile* file);

// A report looked at, held open until it is replaced: while it is open, no other file can take
// its number, so its identity stays its own. Not on Windows, where a file that is open cannot be
// replaced, and where a file index carries a sequence number that a new file does not share.
class HeldFile {
public:
    HeldFile() = default;
    ~HeldFile() { Close(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;
    void Hold(qbs_descriptor file);
    void Close();

private:
#if defined(_WIN32)
    void* file_ = nullptr;
#else
    int file_ = -1;
#endif
};

// What a report's name holds now.
enum class NameHolds { kNothing, kReport, kLink, kNotRegular, kNotReport };
// Decided on what opening the name without following a link gives, never on a look before it
// (what the name leads to may change in between). identity: of the file or link at the name,
// when there is one. held, when given, holds a report found open.
NameHolds LookAtName(const Folder& folder, const std::string& name, FileIdentity* identity,
                     HeldFile* held = nullptr);
// The same for a file already open for reading (kReport, kNotRegular or kNotReport); it stays
// open.
NameHolds LookAtOpenFile(qbs_descriptor file, FileIdentity* identity);
// What the name itself leads to, without following a link; false when nothing is there.
bool IdentifyName(const Folder& folder, const std::string& name, FileIdentity* identity);
// Why a name holding this is not replaced.
const char* NotReplacedBecause(NameHolds holds);

// Renames the temporary file to the name when nothing is there, in one step that nothing can
// come between: 0, or EEXIST when something is there or the system cannot rename so (the file is
// kept for a look at the name), or another error (the file is gone).
// On Windows, where a rename onto a name whose file someone has open is refused, this and
// ReplaceReport try again while the name is busy, for two seconds at most.
int PutInPlaceIfFree(const Folder& folder, TemporaryFile& file, const std::string& name);

// What became of a report put over the earlier one at its name.
struct Replacement {
    int error = 0;  // 0: the report is in place; else the errno-style error, or EEXIST for found
    NameHolds found = NameHolds::kReport;  // what the name held instead of a report
    std::string keptAs;  // when not empty: the name in the folder that now holds what was there
};
// Puts the temporary file in place of the report at the name, which was looked at and found to
// be a report with the identity lookedAt, and is held open (HeldFile) until this returns. The two are exchanged in one step (renameat2 with
// RENAME_EXCHANGE), and what comes back is looked at: unless it is that report or another one
// (say, of a run beside this one), it is exchanged back, so a file swapped in at the name since
// the look is never replaced. Where the system cannot exchange (Linux before 3.15, a file system
// without it, Windows), the file is renamed over the name: something swapped in between the look
// and the rename is then replaced. The temporary file is gone afterwards, unless it is keptAs.
Replacement ReplaceReport(const Folder& folder, TemporaryFile& file, const std::string& name,
                          const FileIdentity& lookedAt);
void RemoveTemporaryFile(const Folder& folder, TemporaryFile& file);

}  // namespace bmpreport

#endif
