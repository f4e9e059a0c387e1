// Report files put in place whole: written under a temporary name in their own folder, then
// renamed over their name, which only ever holds a report of this command before. A reader,
// another run, a full disk or a kill never sees a partial report, and a link or a hard link at
// the name is replaced as a name, never written through.
#ifndef BMPREPORT_REPORT_FILE_H
#define BMPREPORT_REPORT_FILE_H

#include <cstddef>
#include <string>

#include "FileSystem.h"
#include "ReportFolder.h"

namespace bmpreport {

// True when a file that starts with these bytes holds a report this command writes: a text
// report, its one error line, a JSON line or a CSV table.
bool HoldsReport(const char* head, std::size_t size);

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

// The whole of data in a new temporary file, closed; 0 or the error, with nothing left behind.
int WriteTemporaryFile(const Folder& folder, const char* data, std::size_t size, bool text,
                       TemporaryFile* file);

// What a report's name holds now.
enum class NameHolds { kNothing, kReport, kLink, kNotRegular, kNotReport };
// identity: of the file or link at the name, when there is one.
NameHolds LookAtName(const Folder& folder, const std::string& name, FileIdentity* identity);
// What the name itself leads to, without following a link; false when nothing is there.
bool IdentifyName(const Folder& folder, const std::string& name, FileIdentity* identity);
// Why a name holding this is not replaced.
const char* NotReplacedBecause(NameHolds holds);

// Renames the temporary file to the name when nothing is there, in one step that nothing can
// come between: 0, or EEXIST when something is there or the system cannot rename so (the file is
// kept for a look at the name), or another error (the file is gone).
int PutInPlaceIfFree(const Folder& folder, TemporaryFile& file, const std::string& name);
// Renames the temporary file over the name; 0 or the error. The file is gone either way.
int PutInPlace(const Folder& folder, TemporaryFile& file, const std::string& name);
void RemoveTemporaryFile(const Folder& folder, TemporaryFile& file);

// True when the path leads to a character device (/dev/null, a terminal; NUL and CON on Windows)
// or to this process's own standard output (/dev/stdout into a pipe): a place to write as the
// user named it, with no file of anyone else's to replace.
bool IsPlaceToWrite(const std::string& path);

}  // namespace bmpreport

#endif
