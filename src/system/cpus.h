// How many processors the process may run on.
#pragma once

namespace quindora {

// The CPUs in the process's affinity mask (taskset, cgroup cpusets), at least 1.
int usable_cpus();

// Whether a pass that only copies gains by a second thread that reads while the first
// writes. On Linux it does; on Windows (and under Wine, where each wait and wake-up is a
// round trip to its server) the hand-offs cost what the second thread gives.
bool copy_gains_by_second_thread();

}  // namespace quindora
