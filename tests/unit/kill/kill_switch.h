// A switch that ends the process at the N-th call that changes a file (write, pwrite, ftruncate,
// fsync, rename, link, unlink, posix_fallocate ...), so that a test can stop a writer at each of
// its steps in turn. A write is cut in the middle: half of its bytes go out, then the process
// ends, as a kill during a long write leaves it.
#pragma once

#include <functional>

namespace killswitch {

inline constexpr int kKilledStatus = 86;

// From now on the process ends with kKilledStatus at the n-th changing call (1-based).
void Arm(int n);
// The changing calls made since Arm.
int Calls();

// Runs work in a child process, the switch armed at killAt (0: not armed); with unprivileged,
// a child of root becomes the user "nobody" first (root writes into any folder). The child's
// exit status: 0 done, 1 work threw, kKilledStatus stopped by the switch.
int RunInChild(int killAt, const std::function<void()>& work, bool unprivileged);

}  // namespace killswitch
