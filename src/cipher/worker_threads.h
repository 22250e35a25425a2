// How many worker threads a pass uses, and how they are started.
#pragma once

#include <functional>
#include <thread>

namespace quindora {

// Starts a thread running the function; a thread that is not joinable, or an exception,
// when none can be started. The pass's own, start_worker_thread, wipes the stack the
// function used when it returns; a starter given in its place (a test's) does without.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;

inline constexpr unsigned kMaxThreads = 16;

// Threads for a pass, the caller's included: the CPUs this process may run on
// (sched_getaffinity), at least 1 and at most kMaxThreads.
unsigned default_threads();

}  // namespace quindora
