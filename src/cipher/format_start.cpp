#include "cipher/format_start.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "cipher/age/header.h"
#include "cipher/sealed/format.h"

namespace quindora {

namespace {

using Bytes = std::span<const uint8_t>;

// Edits (a byte deleted, inserted or changed) that still make a near miss.
constexpr size_t kNearEdits = 2;

constexpr uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};

Bytes bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

bool starts_with(Bytes text, Bytes start) {
  return text.size() >= start.size() && std::equal(start.begin(), start.end(), text.begin());
}

// `text` is all there is, and a proper beginning of `whole`.
bool cut_from(Bytes text, Bytes whole) {
  return text.size() < whole.size() && starts_with(whole, text);
}

bool contains(Bytes text, Bytes part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end()) != text.end();
}

uint8_t upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

bool is_blank(uint8_t c) {
  return c == ' ' || c == '\t';
}

struct Edits {
  size_t to_begin;  // the fewest that turn a beginning of the text into the pattern
  size_t at_least;  // the fewest that any text beginning with this one needs for that
};

// Edits between the start of `text` and `pattern`. The table has a row for each byte of the
// pattern and a column for each byte of the text it can reach, so the cost is bounded by
// the pattern's size, whatever was read ahead.
Edits edits_from(Bytes text, Bytes pattern) {
  constexpr size_t kMaxPattern = 64;
  if (pattern.size() > kMaxPattern) return {pattern.size(), pattern.size()};
  const size_t columns = std::min(text.size(), pattern.size() + kNearEdits);
  std::array<size_t, kMaxPattern + kNearEdits + 1> row{};
  for (size_t j = 0; j <= columns; ++j) row[j] = j;
  size_t last_column = row[columns];
  for (size_t i = 1; i <= pattern.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= columns; ++j) {
      const size_t above = row[j];
      row[j] =
          std::min({above + 1, row[j - 1] + 1, diagonal + (text[j - 1] == pattern[i - 1] ? 0 : 1)});
      diagonal = above;
    }
    last_column = std::min(last_column, row[columns]);
  }
  const size_t to_begin =
      *std::min_element(row.begin(), row.begin() + static_cast<ptrdiff_t>(columns) + 1);
  return {to_begin, columns < text.size() ? to_begin : last_column};
}

size_t armor_lead(Bytes first) {
  size_t lead = 0;
  while (lead < first.size() && lead < age::kArmorLeadLimit &&
         age::is_armor_whitespace(first[lead]))
    ++lead;
  return lead;
}

// What a mail program or an editor puts before a file: a byte-order mark, quote marks.
Bytes after_marks(Bytes text) {
  if (starts_with(text, kByteOrderMark)) text = text.subspan(sizeof kByteOrderMark);
  while (!text.empty() && text[0] == '>') {
    text = text.subspan(1);
    if (!text.empty() && text[0] == ' ') text = text.subspan(1);
  }
  return text;
}

// The armor's line without its blanks, compared with `line` without its blanks and CRs:
// kDamaged when they are the same (or the line, cut short, is a beginning of it), kNearMiss
// when the line differs. Nothing is copied: the line may be a shifted keystream.
FileStart packed_armor_line(Bytes line, bool seen_whole) {
  size_t at = 0;  // in the armor's line
  const auto next_letter = [&at] {
    while (at < age::kArmorBegin.size() && age::kArmorBegin[at] == ' ') ++at;
  };
  for (const uint8_t c : line) {
    if (is_blank(c) || c == '\r') continue;
    next_letter();
    if (at == age::kArmorBegin.size() || static_cast<uint8_t>(age::kArmorBegin[at]) != c)
      return FileStart::kNearMiss;
    ++at;
  }
  next_letter();
  return at == age::kArmorBegin.size() || !seen_whole ? FileStart::kDamaged : FileStart::kNearMiss;
}

// After whole lines of blanks, a line of five dashes and BEGIN, blanks allowed between and
// any label: what packed_armor_line() says of it, kOther when there is no such line.
FileStart pem_line(Bytes text) {
  size_t at = 0;
  for (;;) {
    const auto end = std::find(text.begin() + static_cast<ptrdiff_t>(at), text.end(), '\n');
    const Bytes line = text.subspan(at, static_cast<size_t>(end - text.begin()) - at);
    if (!std::all_of(line.begin(), line.end(), age::is_armor_whitespace) || end == text.end()) {
      if (!starts_with(line, bytes("-----"))) return FileStart::kOther;
      const auto letter =
          std::find_if(line.begin() + 5, line.end(), [](uint8_t c) { return !is_blank(c); });
      if (!starts_with(line.subspan(static_cast<size_t>(letter - line.begin())), bytes("BEGIN")))
        return FileStart::kOther;
      return packed_armor_line(line, end != text.end());
    }
    at = static_cast<size_t>(end - text.begin()) + 1;
  }
}

// The format's starts exactly, or FileStart::kOther.
FileStart exact_start(Bytes first) {
  if (starts_with(first, sealed::format::kMagic)) return FileStart::kEarlierSealed;
  if (starts_with(first, bytes(age::kIntro))) return FileStart::kAge;
  if (starts_with(first.subspan(armor_lead(first)), bytes(age::kArmorBegin)))
    return FileStart::kAgeArmored;
  return FileStart::kOther;
}

bool near_start(Bytes first) {
  const Bytes armor = first.subspan(armor_lead(first));
  const Bytes line = bytes(age::kArmorBegin);
  const bool same_letters =
      armor.size() >= line.size() && std::equal(line.begin(), line.end(), armor.begin(),
                                                [](uint8_t a, uint8_t b) { return a == upper(b); });
  const auto& magic = sealed::format::kMagic;
  size_t magic_differs = 0;
  for (size_t i = 0; i < magic.size() && i < first.size(); ++i)
    magic_differs += first[i] != magic[i];
  const bool magic_but_one = first.size() >= magic.size() && magic_differs == 1;
  return edits_from(first, bytes(age::kIntro)).to_begin <= kNearEdits ||
         edits_from(armor, line).to_begin <= kNearEdits || same_letters || magic_but_one;
}

// A format's start as the file has it, or gone wrong in a way that cannot be chance.
FileStart start_of(Bytes first, bool ended) {
  const FileStart exact = exact_start(first);
  if (exact != FileStart::kOther) return exact;
  if (ended && (cut_from(first, bytes(age::kIntro)) || cut_from(first, bytes(age::kArmorBegin))))
    return FileStart::kDamaged;
  return pem_line(first);
}

}  // namespace

FileStart file_start(std::span<const uint8_t> first) {
  if (first.size() < kShortestTold) return FileStart::kOther;
  const bool ended = first.size() < kFileStartSize;
  const FileStart own = start_of(first, ended);
  if (own != FileStart::kOther) return own;
  const Bytes marked = after_marks(first);
  if (marked.size() < first.size() && marked.size() >= kShortestTold &&
      (start_of(marked, ended) != FileStart::kOther || near_start(marked)))
    return FileStart::kDamaged;
  if (contains(first, bytes(age::kIntro)) || contains(first, bytes(age::kArmorBegin)))
    return FileStart::kDamaged;
  return near_start(first) ? FileStart::kNearMiss : FileStart::kOther;
}

bool only_other_can_follow(std::span<const uint8_t> prefix) {
  // Marks, and blanks alone, may still be followed by anything.
  if (prefix.empty() || prefix[0] == kByteOrderMark[0] || prefix[0] == '>') return false;
  const auto blank_end = std::find_if_not(prefix.begin(), prefix.end(), age::is_armor_whitespace);
  const Bytes rest = prefix.subspan(static_cast<size_t>(blank_end - prefix.begin()));
  const Bytes dashes = bytes("-----");
  if (rest.empty() || starts_with(dashes, rest.first(std::min(rest.size(), dashes.size()))))
    return false;
  const Bytes armor = prefix.subspan(armor_lead(prefix));
  const Bytes line = bytes(age::kArmorBegin);
  const size_t seen = std::min(armor.size(), line.size());
  const bool other_letters =
      !std::equal(line.begin(), line.begin() + static_cast<ptrdiff_t>(seen), armor.begin(),
                  [](uint8_t a, uint8_t b) { return a == upper(b); });
  const auto& magic = sealed::format::kMagic;
  size_t magic_differs = 0;
  for (size_t i = 0; i < magic.size() && i < prefix.size(); ++i)
    magic_differs += prefix[i] != magic[i];
  return magic_differs >= 2 && other_letters &&
         edits_from(prefix, bytes(age::kIntro)).at_least > kNearEdits &&
         edits_from(armor, line).at_least > kNearEdits;
}

}  // namespace quindora
