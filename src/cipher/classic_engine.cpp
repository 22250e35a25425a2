#include "cipher/classic_engine.h"

#include "cipher/keystream.h"
#include "cipher/read_ahead.h"

namespace quindora {

PassResult run_classic_engine(const PassRequest& request, PassSource& source, Sink& sink,
                              PassObserver& observer) {
  BlockTransform transform(derive_keystream(request.sequence), request.direction);
  ReadAhead reader(source, transform, kPassBlock);
  uint64_t written = 0;
  for (ReadBlock block = reader.next(); block.size != 0; block = reader.next()) {
    if (block.size < 0) return PassResult{PassOutcome::kReadFailed, block.error};
    if (!sink.write(block.data, static_cast<size_t>(block.size))) return sink.failure();
    written += static_cast<uint64_t>(block.size);
    observer.on_progress(written);
  }
  return sink.finish();
}

}  // namespace quindora
