// What the start of a file says it is: an age file (binary or armored), a sealed file of the
// earlier format, or a start that comes within one byte of one of those, which a damaged
// or mistyped file has and the classic engine must not take for its own. An `e` pass whose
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
  kNearMiss,       // one byte from a magic, or the armor's line in other letter case
};

// Bytes enough to tell every start: the armor may come after this much whitespace.
inline constexpr size_t kFileStartSize = age::kArmorLeadLimit + age::kArmorBegin.size();

// `first` is the file's first kFileStartSize bytes, fewer only when the file is shorter.
FileStart file_start(std::span<const uint8_t> first);

// True when no file that begins with `prefix` can be anything but kOther, whatever follows:
// a writer fed from a pipe knows it after a few bytes, without waiting for kFileStartSize.
bool only_other_can_follow(std::span<const uint8_t> prefix);

}  // namespace quindora
