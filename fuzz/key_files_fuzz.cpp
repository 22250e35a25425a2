// Key texts from outside: recipients files, identity files (lines and SSH private keys)
// and Bech32. Beside the sanitizers' checks: a Bech32 text that decodes encodes back to
// itself in lower case, a reading refused names a line within the text, and every
// recipient read seals a file key that no identity read from the same text must crash on.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cipher/age/keys/bech32.h"
#include "cipher/age/keys/key_files.h"

namespace {

size_t lines_in(std::string_view text) {
  size_t lines = 0;
  for (const char c : text) lines += c == '\n';
  return lines + 1;
}

void check_bech32(std::string_view text) {
  const auto decoded = quindora::age::bech32::decode(text);
  if (!decoded) return;
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (quindora::age::bech32::encode(decoded->hrp, decoded->data) != lower) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (sodium_init() < 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_bech32(text);
  quindora::age::RecipientsReading recipients = quindora::age::read_recipients_file(text);
  quindora::age::IdentitiesReading identities = quindora::age::read_identity_file(text);
  for (const quindora::age::KeyFileReading* reading :
       {static_cast<const quindora::age::KeyFileReading*>(&recipients),
        static_cast<const quindora::age::KeyFileReading*>(&identities)})
    if (!reading->problem.empty() && reading->line > lines_in(text)) std::abort();
  std::array<uint8_t, 16> file_key{};
  const quindora::age::RandomFill random = [](uint8_t* bytes, size_t count) {
    randombytes_buf(bytes, count);
  };
  for (const auto& recipient : recipients.recipients) {
    quindora::age::Stanza stanza;
    if (!recipient->wrap(file_key, random, stanza)) continue;
    for (const auto& identity : identities.identities) {
      std::array<uint8_t, 16> opened{};
      identity->unwrap(stanza, opened);
    }
  }
  return 0;
}
