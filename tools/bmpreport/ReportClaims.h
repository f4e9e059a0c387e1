// Which report files this run has written, so that a second bitmap whose report would land on the
// same file is a collision and the first report stays.
//
// The memory is fixed whatever the number of files: a Bloom filter of every report name, which
// can only err by saying "maybe", settled exactly by the names still in flight (kept by the
// caller's window) and, for older ones, by the file's own time: a report of this run was written
// after the run began, one left by an earlier run before.
#ifndef BMPREPORT_REPORT_CLAIMS_H
#define BMPREPORT_REPORT_CLAIMS_H

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "FileSystem.h"

namespace bmpreport {

class ReportClaims {
public:
    // recent: how many of the latest names to keep exactly (the reports that may not be written yet).
    explicit ReportClaims(std::size_t recent);

    // Claims the report path for the next bitmap; false when an earlier bitmap of this run has it.
    bool Claim(const std::string& path);

private:
    bool MaybeClaimed(uint64_t hash) const;
    void Insert(uint64_t hash);

    static constexpr std::size_t kFilterBits = std::size_t{1} << 23;  // 1 MiB
    std::vector<uint64_t> filter_;
    std::deque<std::string> recent_;
    std::size_t recentLimit_;
    FileTime start_;
};

}  // namespace bmpreport

#endif
