#include "system/memory.h"

#include <windows.h>

#include <algorithm>

namespace quindora {

namespace {

void take_least(std::optional<uint64_t>& least, uint64_t value) {
  least = least ? std::min(*least, value) : value;
}

// The process's and its job's memory limits, where the process runs in a job that has one.
std::optional<uint64_t> job_limit() {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
  if (!QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &info, sizeof info,
                                 nullptr))
    return std::nullopt;
  std::optional<uint64_t> least;
  const DWORD flags = info.BasicLimitInformation.LimitFlags;
  if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) take_least(least, info.ProcessMemoryLimit);
  if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) take_least(least, info.JobMemoryLimit);
  return least;
}

}  // namespace

std::optional<uint64_t> usable_memory() {
  std::optional<uint64_t> least = job_limit();
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (GlobalMemoryStatusEx(&status)) {
    take_least(least, status.ullAvailPhys);     // the memory available, as MemAvailable
    take_least(least, status.ullAvailVirtual);  // the address space left
  }
  return least;
}

}  // namespace quindora
