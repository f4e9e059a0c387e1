// bmpreport BITMAP REPORT: what a call of BMPReport writes and prints, the banner and the error
// lines on standard output included; but REPORT is opened by the command itself, once, without
// following a link and without waiting, and what that open gave decides where the report goes:
// - nothing there: a new file;
// - a regular file that holds a report of this command: the new report replaces it (see
//   ReplaceReport), written under a temporary name in its folder first, so that a failure leaves
//   the earlier report whole;
// - a character device (/dev/null, a terminal): the report is written to the device opened;
// - the system's name of one of the run's own descriptors (/dev/stdout, /dev/stderr, /dev/fd/N),
//   which is a link: the report is written to that descriptor.
// Anything else (a link, a FIFO, a folder, notes, a bitmap) is no place for a report.
#ifndef BMPREPORT_TWO_PATH_FORM_H
#define BMPREPORT_TWO_PATH_FORM_H

#include <string>

namespace bmpreport {

// False, with nothing written or printed, when REPORT is no place for a report: then both paths
// are bitmaps. Else the report is made and *status is the exit status.
bool RunTwoPathForm(const std::string& bitmap, const std::string& report, int* status);

// The run's own descriptor that path names (/dev/stdout, /dev/stderr, /dev/fd/N), or -1 for any
// other path.
int OwnDescriptorNamed(const std::string& path);

}  // namespace bmpreport

#endif
