// What the start of a file says it is: an age file (binary or armored), a sealed file of the
// earlier format, or a start that only comes near one of those, which a damaged, cut or
// mistyped file has and the classic engine must not take for its own. An `e` pass whose
// output would begin like any of these is refused, so that every file it writes can be
// unencrypted again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "cipher/age/armor.h"

namespace quindora {

enum class FileStart {
  kOther,          // none of the formats: the classic engine's
  kAge,            // "age-encryption.org/"
  kAgeArmored,     // the armor's first line, after whitespace
  kEarlierSealed,  // the earlier sealed format's magic
  // Near a format's start, but of no version this program knows: the intro or the armor's
  // line within two edits, the armor's line in other letter case, a PEM line of another
  // label, the earlier magic with one byte changed.
  kNearMiss,
  // A format's start gone wrong: cut short, behind a byte-order mark or a quote mark, the
  // armor's line with blanks inside or after too many blanks, either line further on.
  kDamaged,
};

// Bytes enough to tell every start: the armor may come after 1024 bytes of whitespace, and
// a line further on than that is still found.
inline constexpr size_t kFileStartSize = 2048;
// Shorter files are classic files: too few bytes to tell a cut file from noise.
inline constexpr size_t kShortestTold = 8;

// `first` is the file's first kFileStartSize bytes, fewer only when the file is shorter.
FileStart file_start(std::span<const uint8_t> first);

// True when no file that begins with `prefix` can begin like any format, whatever follows:
// a writer fed from a pipe knows it after a few bytes. Only the start is ruled out: the
// intro or the armor's line may still come later within kFileStartSize.
bool only_other_can_follow(std::span<const uint8_t> prefix);

}  // namespace quindora
