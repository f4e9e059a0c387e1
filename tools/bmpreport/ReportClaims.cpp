#include "ReportClaims.h"

#include <algorithm>

namespace bmpreport {
namespace {

uint64_t HashName(const std::string& name) {
    uint64_t hash = 14695981039346656037u;  // FNV-1a, then a final mix for the four probes
    for (const char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211u;
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 33;
    return hash;
}

// Four probes from one hash, by double hashing.
std::size_t Probe(uint64_t hash, unsigned i, std::size_t bits) {
    const uint64_t step = (hash >> 32) | 1u;
    return static_cast<std::size_t>((hash + i * step) % bits);
}

}  // namespace

ReportClaims::ReportClaims(std::size_t recent)
    : filter_(kFilterBits / 64), recentLimit_(recent), start_(CurrentFileTime()) {}

bool ReportClaims::MaybeClaimed(uint64_t hash) const {
    for (unsigned i = 0; i < 4; ++i) {
        const std::size_t bit = Probe(hash, i, kFilterBits);
        if ((filter_[bit / 64] >> (bit % 64) & 1u) == 0) return false;
    }
    return true;
}

void ReportClaims::Insert(uint64_t hash) {
    for (unsigned i = 0; i < 4; ++i) {
        const std::size_t bit = Probe(hash, i, kFilterBits);
        filter_[bit / 64] |= uint64_t{1} << (bit % 64);
    }
}

bool ReportClaims::Claim(const std::string& path) {
#if defined(_WIN32)
    // Windows folders do not tell A.bmp.txt from a.bmp.txt.
    std::string name = path;
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
#else
    const std::string& name = path;
#endif
    const uint64_t hash = HashName(name);
    if (MaybeClaimed(hash)) {
        const bool inFlight = std::find(recent_.begin(), recent_.end(), name) != recent_.end();
        if (inFlight || WrittenSince(path, start_)) return false;
    }
    Insert(hash);
    recent_.push_back(name);
    if (recent_.size() > recentLimit_) recent_.pop_front();
    return true;
}

}  // namespace bmpreport
