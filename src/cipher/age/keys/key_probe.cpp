#include "cipher/age/keys/key_probe.h"

#include <algorithm>

#include "cipher/age/armor.h"
#include "cipher/age/header.h"
#include "cipher/age/line_input.h"
#include "cipher/format_start.h"
#include "cipher/pass_source.h"
#include "system/files.h"

namespace quindora::age {

bool sealed_to_keys(const std::string& name) {
  const SourceFile file(name);
  if (!file.is_open()) return false;
  PassSource source(file.fd());
  if (!source.read_ahead(kFileStartSize)) return false;
  const FileStart start = file_start(source.ahead());
  if (start != FileStart::kAge && start != FileStart::kAgeArmored) return false;
  const Pull raw = [&source](uint8_t* buf, size_t size, const std::atomic<bool>* stop) {
    return source.read_full(buf, size, stop);
  };
  ArmorReader armor(raw);
  LineInput input([&](uint8_t* buf, size_t size, const std::atomic<bool>* stop) {
    return start == FileStart::kAgeArmored ? armor.read(buf, size, stop) : raw(buf, size, stop);
  });
  const HeaderReading reading = read_header(input);
  const auto& stanzas = reading.header.stanzas;
  return reading.fault == HeaderFault::none && !stanzas.empty() &&
         std::none_of(stanzas.begin(), stanzas.end(),
                      [](const Stanza& stanza) { return stanza.args[0] == kScryptType; });
}

}  // namespace quindora::age
