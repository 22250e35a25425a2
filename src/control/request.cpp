#include "control/request.h"

#include "system/secret_memory.h"

namespace quindora {

Request::~Request() {
  wipe_sequence(*this);
}

PassRequest Request::for_pass() const {
  return PassRequest{source, destination, direction, sequence};
}

void wipe_sequence(Request& request) {
  secret_memory::wipe(request.sequence, sizeof request.sequence);
}

std::optional<Direction> direction_of_letter(int letter) {
  if (letter == 'e' || letter == 'E') return Direction::kEncrypt;
  if (letter == 'u' || letter == 'U') return Direction::kUnencrypt;
  return std::nullopt;
}

}  // namespace quindora
