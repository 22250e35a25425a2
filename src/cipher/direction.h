// Which way a pass treats the bytes of a file.
#pragma once

namespace quindora {

enum class Direction {
  kCopy,       // every byte unchanged
  kEncrypt,    // every byte raised by its keystream entry
  kUnencrypt,  // every byte lowered by it; an age file, or one of the earlier sealed
               // format, is opened instead
  kSeal,       // the file sealed as an age file (cipher/age_engine.h): a wrong sequence
               // and any change are found when it is opened
};

}  // namespace quindora
