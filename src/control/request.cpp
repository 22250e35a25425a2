#include "control/request.h"

#include <string.h>  // explicit_bzero

namespace quindora {

Request::~Request() {
  wipe_sequence(*this);
}

PassRequest Request::for_pass() const {
  return PassRequest{source, destination, direction, sequence};
}

void wipe_sequence(Request& request) {
  explicit_bzero(request.sequence, sizeof request.sequence);
}

std::optional<Direction> direction_of_letter(int letter) {
  if (letter == 'e' || letter == 'E') return Direction::kEncrypt;
  if (letter == 'u' || letter == 'U') return Direction::kUnencrypt;
  return std::nullopt;
}

}  // namespace quindora
