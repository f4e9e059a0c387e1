// The statuses bmpreport exits with, as its help and manual page list them.
#ifndef BMPREPORT_EXIT_STATUS_H
#define BMPREPORT_EXIT_STATUS_H

namespace bmpreport {

enum ExitStatus : int {
    kExitOk = 0,      // every report made in full (with --check: every bitmap ok)
    kExitFailed = 1,  // an error line, a path not read, walked or written (--check: not ok)
    kExitUsage = 2,   // the command line was wrong
};

}  // namespace bmpreport

#endif
