#include "support/fsync_counter.h"

#include <dlfcn.h>

#include <atomic>

namespace {

std::atomic<int> calls{0};

}  // namespace

// The program's own definition takes the place of the C library's for every caller in it.
extern "C" int fsync(int fd) {
    using Fsync = int (*)(int);
    static const Fsync next = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    ++calls;
    return next(fd);
}

namespace lorvane::testing {

int FsyncCalls() {
    return calls.load();
}

}  // namespace lorvane::testing
