// How many worker threads a pass uses, and how they are started.
#pragma once

#include <functional>
#include <thread>

namespace quindora::sealed {

// Starts a thread running the function. The program passes one that keeps the asynchronous
// signals away from the new thread.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

inline constexpr unsigned kMaxWorkers = 16;

// The CPUs this process may run on (sched_getaffinity), at least 1 and at most kMaxWorkers.
unsigned default_workers();

}  // namespace quindora::sealed
