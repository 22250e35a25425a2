// Which way a pass treats the bytes of a file.
#pragma once

namespace quindora {

enum class Direction {
  kCopy,       // every byte unchanged
  kEncrypt,    // every byte raised by its keystream entry
  kUnencrypt,  // every byte lowered by it; a sealed file is opened instead
  kSeal,       // the file sealed (cipher/sealed/sealed_stream.h): a wrong sequence and
               // any change are found when it is opened
};

}  // namespace quindora
