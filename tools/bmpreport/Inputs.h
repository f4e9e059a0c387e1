// The bitmaps of a run, in the order their reports appear: the paths named on the command line,
// then those of each path list in turn, each folder walked in place.
#ifndef BMPREPORT_INPUTS_H
#define BMPREPORT_INPUTS_H

#include <functional>
#include <string>

#include "Arguments.h"
#include "ReportFolder.h"

namespace bmpreport {

struct Input {
    bool isBitmap = true;    // false: a problem with a path, to tell on standard error
    std::string path;        // the bitmap as shown in its report; opened by it when named
    std::string reportName;  // its report's name below the report folder, before the extension
    std::string problem;     // the message, without the program's name
    bool standardInput = false;  // "-" on the command line: the bitmap is standard input
    // A bitmap found in a walk: its name in the folder the walk held, where it is opened, and
    // whether a link there is followed (-L).
    FolderHandle folder;
    std::string name;
    bool followLink = false;
};

// Calls take for each input in order, as soon as it is known: a path list is read as a stream.
// Calls waits(true) before each read of a path list, which may wait for a writer, and waits(false)
// after it.
void ProduceInputs(const Arguments& arguments, const std::function<void(Input&&)>& take,
                   const std::function<void(bool)>& waits);

// Whether a file found in a walk is reported: its name ends in .bmp, .dib or .rle, in any case.
bool HasBitmapExtension(const std::string& name);

// The report name of a bitmap named on its own: its file name. Of a bitmap found below a folder
// named on the command line: the folder's own name, then the path below it, so that bitmaps in
// one walk never share a report.
std::string FileNameOf(const std::string& path);
std::string FolderLabelOf(const std::string& path);

}  // namespace bmpreport

#endif
