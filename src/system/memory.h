// How much memory the process may still take, for work that needs much of it at once.
#pragma once

#include <cstdint>
#include <optional>

namespace quindora {

// The least of the limits the system sets the process: its address space left under its
// limit, its control group's memory limit (or its job's, on Windows), and the memory the
// system says is available. Empty when the system says none of them.
std::optional<uint64_t> usable_memory();

}  // namespace quindora
