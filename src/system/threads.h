// Worker threads that leave the signals sent from outside to the program's own thread.
#pragma once

#include <functional>
#include <thread>

namespace quindora {

// Starts `body` on a thread that blocks the ending and job-control signals, so that those
// always reach the program's own thread, whose handlers see the state they expect. A fault
// on the worker (SIGSEGV and the like) still reaches its handler there: a blocked fault
// would end the process without it. The stack the body used is wiped when it returns. A
// thread that is not joinable when none can be started (a process limit): the caller does
// without it.
std::thread start_worker_thread(std::function<void()> body);

}  // namespace quindora
