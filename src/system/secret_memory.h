// Keeping the sequence, and what is made from it, out of other hands: no core file and no
// other process of the same user reading the program's memory, secret buffers kept out of
// swap where the system allows it, and every copy wiped as soon as it has served.
#pragma once

#include <cstddef>
#include <type_traits>

namespace quindora::secret_memory {

// The alignment, and the unit of size, of memory that is locked: a page on the systems the
// program runs on. Buffers that are locked keep whole pages to themselves, since locks on
// one page do not stack.
inline constexpr size_t kPageAlignment = 4096;

// The process is made non-dumpable: a crash leaves no core file, and its memory
// (/proc/PID/mem) is open to no process of the same user, only to the administrator.
void forbid_dumps();

// Keeps the pages of [data, data + size) in memory, never written to swap. False when the
// system refuses (a limit on locked memory): everything else works as before.
bool lock(const void* data, size_t size);
void unlock(const void* data, size_t size);

// Overwrites with zeros, in a way the compiler may not leave out as a dead store.
void wipe(void* data, size_t size);

// Overwrites a stretch of the calling thread's stack below the caller's frame, where the
// frames of functions that have returned left their locals and spilled registers.
void wipe_stack_below();

// Runs `body`, then wipes the stack its frames used: for work on the sequence, the
// keystream or the data on a thread that goes on afterwards (worker threads wipe their
// own, system/threads.h). Returns what `body` returns.
template <class Body>
decltype(auto) run_then_wipe_stack(Body&& body) {
  if constexpr (std::is_void_v<std::invoke_result_t<Body>>) {
    body();
    wipe_stack_below();
  } else {
    auto result = body();
    wipe_stack_below();
    return result;
  }
}

}  // namespace quindora::secret_memory
