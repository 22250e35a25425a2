#include "system/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace quindora {

namespace {

void take_least(std::optional<uint64_t>& least, uint64_t value) {
  least = least ? std::min(*least, value) : value;
}

// A number that a file holds as its first word; none for "max" or anything else.
std::optional<uint64_t> number_in(const std::string& path) {
  std::ifstream in(path);
  uint64_t value = 0;
  if (!(in >> value)) return std::nullopt;
  return value;
}

// The address space left under RLIMIT_AS: the limit less what is mapped already.
std::optional<uint64_t> address_space_left() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  uint64_t pages = 0;
  std::ifstream statm("/proc/self/statm");
  statm >> pages;
  const uint64_t mapped = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  return limit.rlim_cur > mapped ? limit.rlim_cur - mapped : 0;
}

// The memory limit of the process's own control group: version 2 ("0::/path") or the
// version 1 memory controller ("N:memory:/path").
std::optional<uint64_t> cgroup_limit() {
  std::ifstream groups("/proc/self/cgroup");
  std::optional<uint64_t> least;
  for (std::string line; std::getline(groups, line);) {
    const size_t first = line.find(':');
    const size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    std::optional<uint64_t> limit;
    if (controllers.empty())
      limit = number_in("/sys/fs/cgroup" + path + "/memory.max");
    else if (("," + controllers + ",").find(",memory,") != std::string::npos)
      limit = number_in("/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes");
    if (limit) take_least(least, *limit);
  }
  return least;
}

std::optional<uint64_t> available_memory() {
  std::ifstream info("/proc/meminfo");
  for (std::string line; std::getline(info, line);) {
    std::istringstream words(line);
    std::string name;
    uint64_t kib = 0;
    if (words >> name >> kib && name == "MemAvailable:") return kib * 1024;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint64_t> usable_memory() {
  std::optional<uint64_t> least;
  for (const std::optional<uint64_t>& limit :
       {address_space_left(), cgroup_limit(), available_memory()})
    if (limit) take_least(least, *limit);
  return least;
}

}  // namespace quindora
