// Which report files this run has put in place, known by what their names lead to: a second
// bitmap whose report's name leads to one of them is a collision, and the first report stays.
// The identity decides, not the spelling, so a folder that folds case (Windows, casefold) or a
// file system with coarse times tells the same. The first report's own name is kept too: when
// another process replaced that report, the system may give its file's number to a new file,
// which is then no report of this run.
#ifndef BMPREPORT_REPORT_CLAIMS_H
#define BMPREPORT_REPORT_CLAIMS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "FileSystem.h"

namespace bmpreport {

class ReportClaims {
public:
    // The report, put in place as name in the folder.
    void Record(const FileIdentity& report, const FileIdentity& folder, const std::string& name);

    // The name under which this run put the file in place in that folder; null when it did not.
    const char* NameOf(const FileIdentity& file, const FileIdentity& folder) const;

private:
    struct Placed {
        uint32_t folder;   // in folders_
        std::size_t name;  // where its NUL-terminated name starts in names_
    };
    // Some 80 bytes a report, the set's own included.
    std::unordered_map<FileIdentity, Placed, FileIdentityHash> placed_;
    std::vector<FileIdentity> folders_;
    std::unordered_map<FileIdentity, uint32_t, FileIdentityHash> folderIndex_;
    std::string names_;
};

}  // namespace bmpreport

#endif
