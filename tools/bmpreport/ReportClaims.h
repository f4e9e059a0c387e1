// Which report files this run has put in place, known by what their names lead to: a second
// bitmap whose report's name leads to one of them is a collision, and the first report stays.
// The identity decides, not the spelling, so a folder that folds case (Windows, casefold) or a
// file system with coarse times tells the same.
#ifndef BMPREPORT_REPORT_CLAIMS_H
#define BMPREPORT_REPORT_CLAIMS_H

#include <cstddef>
#include <unordered_set>

#include "FileSystem.h"

namespace bmpreport {

class ReportClaims {
public:
    void Record(const FileIdentity& report) { written_.insert(report); }
    bool Wrote(const FileIdentity& file) const { return written_.count(file) != 0; }

private:
    struct Hash {
        std::size_t operator()(const FileIdentity& identity) const {
            return static_cast<std::size_t>(identity.file * 0x9E3779B97F4A7C15u ^ identity.device);
        }
    };
    // Some 60 bytes a report, with the set's own.
    std::unordered_set<FileIdentity, Hash> written_;
};

}  // namespace bmpreport

#endif
