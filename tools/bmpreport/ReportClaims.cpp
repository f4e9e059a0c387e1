/*
 * Stores the names back to back in one string and each folder once, so an entry needs only an
 * offset and an index.
 */
#include "ReportClaims.h"

namespace bmpreport {

void ReportClaims::Record(const FileIdentity& report, const FileIdentity& folder,
                          const std::string& name) {
    const auto found = folderIndex_.emplace(folder, static_cast<uint32_t>(folders_.size()));
    if (found.second) folders_.push_back(folder);
    placed_[report] = Placed{found.first->second, names_.size()};
    names_.append(name.c_str(), name.size() + 1);
}

const char* ReportClaims::NameOf(const FileIdentity& file, const FileIdentity& folder) const {
    const auto found = placed_.find(file);
    if (found == placed_.end() || !(folders_[found->second.folder] == folder)) return nullptr;
    // The pointer holds only until the next Record, whose append may move names_.
    return names_.c_str() + found->second.name;
}

}  // namespace bmpreport
