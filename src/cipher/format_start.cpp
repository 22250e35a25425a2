#include "cipher/format_start.h"

#include <algorithm>
#include <string_view>

#include "cipher/age/header.h"
#include "cipher/bytes.h"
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

uint8_t upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

size_t armor_lead(std::span<const uint8_t> first);

Match armor_match(std::span<const uint8_t> first) {
  const std::span<const uint8_t> rest = first.subspan(armor_lead(first));
  const Match direct = match(rest, bytes_of(age::kArmorBegin));
  if (direct != Match::none || rest.size() < age::kArmorBegin.size()) return direct;
  const bool same_letters =
      std::equal(age::kArmorBegin.begin(), age::kArmorBegin.end(), rest.begin(),
                 [](char a, uint8_t b) { return static_cast<uint8_t>(a) == upper(b); });
  return same_letters ? Match::near : Match::none;
}

// Mismatches of `first` against the start of `magic`, as far as both go.
size_t mismatches(std::span<const uint8_t> first, std::span<const uint8_t> magic) {
  size_t differ = 0;
  for (size_t i = 0; i < std::min(first.size(), magic.size()); ++i) differ += first[i] != magic[i];
  return differ;
}

size_t armor_lead(std::span<const uint8_t> first) {
  size_t lead = 0;
  while (lead < first.size() && lead < age::kArmorLeadLimit &&
         age::is_armor_whitespace(first[lead]))
    ++lead;
  return lead;
}

bool armor_ruled_out(std::span<const uint8_t> prefix) {
  const size_t lead = armor_lead(prefix);
  if (lead == prefix.size()) return false;  // whitespace so far: the line may still come
  const std::span<const uint8_t> rest = prefix.subspan(lead);
  const std::span<const uint8_t> line = bytes_of(age::kArmorBegin);
  const size_t seen = std::min(rest.size(), line.size());
  const bool other_letters = !std::equal(line.begin(), line.begin() + seen, rest.begin(),
                                         [](uint8_t a, uint8_t b) { return a == upper(b); });
  return mismatches(rest, line) >= 2 && other_letters;
}

}  // namespace

bool only_other_can_follow(std::span<const uint8_t> prefix) {
  return mismatches(prefix, sealed::format::kMagic) >= 2 &&
         mismatches(prefix, bytes_of(age::kIntro)) >= 2 && armor_ruled_out(prefix);
}

FileStart file_start(std::span<const uint8_t> first) {
  const Match sealed = match(first, sealed::format::kMagic);
  if (sealed == Match::exact) return FileStart::kEarlierSealed;
  const Match age = match(first, bytes_of(age::kIntro));
  if (age == Match::exact) return FileStart::kAge;
  const Match armor = armor_match(first);
  if (armor == Match::exact) return FileStart::kAgeArmored;
  if (sealed == Match::near || age == Match::near || armor == Match::near)
    return FileStart::kNearMiss;
  return FileStart::kOther;
}

}  // namespace quindora
