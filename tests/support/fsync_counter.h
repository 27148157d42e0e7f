// Counts the program's fsync calls, so that a test can tell a write that waits for the disk from
// one that does not. Linking fsync_counter.cpp into a test program puts a counting fsync in front
// of the C library's.
#pragma once

namespace lorvane::testing {

int FsyncCalls();

}  // namespace lorvane::testing
