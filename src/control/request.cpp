/*
 * Prepares a pass from a Request, and fills or clears the Request's secrets. for_pass hands out
 * pointers to the Request's own key lists, so the Request must outlive the pass and its identities
 * may be wiped only afterwards.
 */
#include "control/request.h"

#include <string>

#include "console/cp437.h"
#include "system/secret_memory.h"

namespace quindora {

PassRequest Request::for_pass() const {
  PassRequest pass{source, destination, direction, sequence.view(), passphrase.view()};
  if (!recipients.empty()) pass.recipients = &recipients;
  if (!identities.empty()) pass.identities = &identities;
  pass.armored = armored;
  return pass;
}

void wipe_sequence(Request& request) {
  request.sequence.clear();
  request.passphrase.clear();
  request.identities.clear();
}

void set_passphrase(Request& request, std::string_view bytes) {
  request.passphrase = Secret(bytes.size());
  request.passphrase.append(bytes);
}

void set_passphrase_from_sequence(Request& request) {
  // A CP437 character takes at most three bytes in UTF-8.
  const std::string_view sequence = request.sequence.view();
  // Sized up front for the worst case: 10 characters get room for 30 bytes, so the appends below
  // fit.
  request.passphrase = Secret(sequence.size() * 3);
  for (const char code : sequence) {
    std::string character;
    append_utf8(character, cp437_to_unicode(static_cast<uint8_t>(code)));
    request.passphrase.append(character);
    // The character's UTF-8 copy is erased before its string is released.
    secret_memory::wipe(character.data(), character.size());
  }
}

std::optional<Direction> direction_of_letter(int letter) {
  if (letter == 'e' || letter == 'E') return Direction::kEncrypt;
  if (letter == 'u' || letter == 'U') return Direction::kUnencrypt;
  if (letter == 's' || letter == 'S') return Direction::kSeal;
  return std::nullopt;
}

}  // namespace quindora
