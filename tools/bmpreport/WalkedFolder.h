// The folders of a walk and the bitmaps in them, opened by what the walk holds, never by a path
// looked at before: each folder below the one named is opened relative to its parent's
// descriptor, and each bitmap relative to its folder's, without following a symbolic link unless
// -L asks for it, and each is judged by what was opened. So a file or a folder that someone
// replaces by a link after the listing never leads outside. On Windows, which opens by path, each
// folder of the walk is held open, which keeps it from being renamed or replaced, and a bitmap is
// opened without following a reparse point.
#ifndef BMPREPORT_WALKED_FOLDER_H
#define BMPREPORT_WALKED_FOLDER_H

#include <string>
#include <vector>

#include "FileSystem.h"
#include "QuorlinBMPStatsAnalysis.h"
#include "ReportFolder.h"

namespace bmpreport {

struct FolderEntry {
    std::string name;
    PathKind kind;  // of what the entry leads to; a broken link is kMissing
    bool link;      // the entry is a symbolic link (or another reparse point)
};

// The folder the user named, links followed, as named. Null with the errno-style error.
FolderHandle OpenFolderToWalk(const std::string& path, int* error);

// The folder name below parent, following a link only with follow. Null with the errno-style
// error: ELOOP for a link not followed, ENOTDIR for anything but a folder.
FolderHandle OpenSubfolder(const FolderHandle& parent, const std::string& name, bool follow,
                           int* error);

// The entries of the folder but "." and "..", sorted by name byte by byte, so that a walk goes
// the same way on every run. False with the errno-style error.
bool ListFolder(const Folder& folder, std::vector<FolderEntry>& entries, int* error);

// What the entry leads to, a link followed: the identity that -L reports each file by once.
bool IdentifyEntry(const Folder& folder, const std::string& name, FileIdentity* identity);

// The bitmap name in folder, opened for reading without waiting (a FIFO swapped in never stalls
// it), following a link only with follow. False with the errno-style error, or
// QBS_NOT_A_REGULAR_FILE for a link not followed.
bool OpenBitmapIn(const Folder& folder, const std::string& name, bool follow,
                  qbs_descriptor* file, int* error);

}  // namespace bmpreport

#endif
