#include "control/request.h"

namespace quindora {

PassRequest Request::for_pass() const {
  return PassRequest{source, destination, direction, sequence.view()};
}

void wipe_sequence(Request& request) {
  request.sequence.clear();
}

std::optional<Direction> direction_of_letter(int letter) {
  if (letter == 'e' || letter == 'E') return Direction::kEncrypt;
  if (letter == 'u' || letter == 'U') return Direction::kUnencrypt;
  if (letter == 's' || letter == 'S') return Direction::kSeal;
  return std::nullopt;
}

}  // namespace quindora
