// A bitmap that is no file: bytes in memory, or a stream that a caller reads for the library.
// The bitmap stream reads it as it reads a file.
#ifndef QBS_BYTE_SOURCE_H
#define QBS_BYTE_SOURCE_H

#include <cstddef>
#include <cstdint>

namespace qbs {

class ByteSource {
public:
    // Reads up to size bytes from where the source stands and moves on by what it read; 0 at the
    // end (or after an error, which the source keeps for its owner to tell).
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    // Moves to a byte offset from the start; past the end, reads give 0. A source that cannot seek
    // stays where it is and is read on from there, as a pipe is.
    virtual void Seek(uint64_t offset) = 0;
    // The whole length, known only for a source that can seek: one that cannot is read as a pipe.
    virtual bool Length(uint64_t* length) = 0;

protected:
    ~ByteSource() = default;
};

// Bytes the caller keeps in memory for as long as they are read.
class MemorySource final : public ByteSource {
public:
    MemorySource(const void* bytes, std::size_t size)
        : bytes_(static_cast<const unsigned char*>(bytes)), size_(size) {}
    std::size_t Read(void* buffer, std::size_t size) override;
    void Seek(uint64_t offset) override { position_ = offset; }
    bool Length(uint64_t* length) override {
        *length = size_;
        return true;
    }

private:
    const unsigned char* bytes_;
    uint64_t size_;
    uint64_t position_ = 0;
};

}  // namespace qbs

#endif
