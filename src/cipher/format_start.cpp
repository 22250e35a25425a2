#include "cipher/format_start.h"

#include <algorithm>
#include <string_view>

#include "cipher/age/header.h"
#include "cipher/sealed/format.h"

namespace quindora {

namespace {

enum class Match { none, exact, near };

// How `first` begins against `magic`: the same bytes, or all but one.
Match match(std::span<const uint8_t> first, std::span<const uint8_t> magic) {
  if (first.size() < magic.size()) return Match::none;
  size_t differ = 0;
  for (size_t i = 0; i < magic.size() && differ < 2; ++i) differ += first[i] != magic[i];
  return differ == 0 ? Match::exact : differ == 1 ? Match::near : Match::none;
}

std::span<const uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

uint8_t upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

Match armor_match(std::span<const uint8_t> first) {
  size_t lead = 0;
  while (lead < first.size() && lead < age::kArmorLeadLimit && age::is_armor_whitespace(first[lead]))
    ++lead;
  const std::span<const uint8_t> rest = first.subspan(lead);
  const Match direct = match(rest, bytes(age::kArmorBegin));
  if (direct != Match::none || rest.size() < age::kArmorBegin.size()) return direct;
  const bool same_letters =
      std::equal(age::kArmorBegin.begin(), age::kArmorBegin.end(), rest.begin(),
                 [](char a, uint8_t b) { return static_cast<uint8_t>(a) == upper(b); });
  return same_letters ? Match::near : Match::none;
}

}  // namespace

FileStart file_start(std::span<const uint8_t> first) {
  const Match sealed = match(first, sealed::format::kMagic);
  if (sealed == Match::exact) return FileStart::kEarlierSealed;
  const Match age = match(first, bytes(age::kIntro));
  if (age == Match::exact) return FileStart::kAge;
  const Match armor = armor_match(first);
  if (armor == Match::exact) return FileStart::kAgeArmored;
  if (sealed == Match::near || age == Match::near || armor == Match::near)
    return FileStart::kNearMiss;
  return FileStart::kOther;
}

}  // namespace quindora
