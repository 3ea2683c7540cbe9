#include "freed_memory.h"

#include <QElapsedTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velka::platform {

namespace {

// A pass over a heap of some tens of MiB takes well under a millisecond.
constexpr qint64 kIntervalMs = 5000;
constexpr int kLargeBlock = 128 * 1024;

} // namespace

void releaseFreedMemory() {
#if defined(__GLIBC__)
    static QElapsedTimer since;
    if (since.isValid() && since.elapsed() < kIntervalMs)
        return;
    since.start();
    malloc_trim(0);
#endif
}

void keepLargeBlocksApart() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
#endif
}

} // namespace velka::platform
