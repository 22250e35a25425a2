// GoogleTest shows a case of a table of cases by its `name` in test names' values and in
// failures, once the test file says `using testing::PrintTo;` in the namespace of its
// case types (where GoogleTest looks for a printer).
#pragma once

#include <concepts>
#include <ostream>
#include <string_view>

namespace quindora::testing {

template <typename Case>
requires requires(const Case& c) {
  { c.name } -> std::convertible_to<std::string_view>;
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

}  // namespace quindora::testing
