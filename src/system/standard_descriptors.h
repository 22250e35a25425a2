// Standard input, output and error as the program expects to find them.
#pragma once

namespace quindora {

// The descriptors of standard input, output and error, on every system.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Opens /dev/null on each of descriptors 0, 1 and 2 that the caller left closed
// (`quindora <&-`), so that no file, pipe or terminal the program opens takes its place:
// a closed input then reads as empty, closed output and error go nowhere.
void open_missing_standard_descriptors();

}  // namespace quindora
