// How many processors the process may run on.
#pragma once

namespace quindora {

// The CPUs in the process's affinity mask (taskset, cgroup cpusets), at least 1.
int usable_cpus();

}  // namespace quindora
