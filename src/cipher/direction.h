// Which way a pass shifts the bytes of a file.
#pragma once

namespace quindora {

enum class Direction {
  kCopy,       // every byte unchanged
  kEncrypt,    // every byte raised by its keystream entry
  kUnencrypt,  // every byte lowered by it
};

}  // namespace quindora
