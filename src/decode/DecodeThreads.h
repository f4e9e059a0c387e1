// Threads a caller lends the decoder for one picture: bmpreport's job threads, a library user's
// pool. The core makes no thread of its own; with threads lent, a large uncompressed picture is
// decoded in bands side by side (src/decode/Bands.h), with the same facts as on one thread.
#ifndef QBS_DECODE_THREADS_H
#define QBS_DECODE_THREADS_H

#include <cstdint>

namespace qbs {

class DecodeThreads {
public:
    using Task = void (*)(void* context, uint32_t index);

    // How many tasks can run side by side, the calling thread's included; 1 or less: no bands.
    virtual uint32_t Width() const = 0;
    // Runs task(context, i) for every i below count, side by side as far as the threads allow,
    // in any order (one after the other will do), and returns once every one has returned.
    virtual void RunAll(uint32_t count, Task task, void* context) = 0;

protected:
    ~DecodeThreads() = default;
};

}  // namespace qbs

#endif
