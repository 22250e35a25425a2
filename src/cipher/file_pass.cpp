#include "cipher/file_pass.h"

#include <algorithm>

#include "cipher/age_engine.h"
#include "cipher/classic_engine.h"
#include "cipher/engine.h"
#include "cipher/sealed_engine.h"
#include "system/files.h"

namespace quindora {

namespace {

// The engines besides the classic one, which takes whatever none of them takes. A new
// format is one more line here.
const EngineChoice* const kEngines[] = {&kAgeEngine, &kSealedEngine, &kNearMissEngine};

// Encrypting and copying are the classic engine's alone; otherwise the source's start
// tells a file of another format, read ahead so that the chosen engine reads it again.
PassResult run_chosen_engine(const PassRequest& request, PassSource& source, DestinationSink& sink,
                             PassObserver& observer) {
  if (request.identities) {
    if (const Result<void> read = source.read_ahead(kAgeEngine.start_size); !read)
      return PassResult{read.error()};
    if (!kAgeEngine.takes(request.direction, source.ahead()))
      return PassResult{PassOutcome::kNotSealed, 0};
    return kAgeEngine.run(request, source, sink, observer);
  }
  if (request.direction != Direction::kCopy && request.direction != Direction::kEncrypt) {
    size_t start_size = 0;
    for (const EngineChoice* engine : kEngines)
      start_size = std::max(start_size, engine->start_size);
    if (const Result<void> read = source.read_ahead(start_size); !read)
      return PassResult{read.error()};
    const std::span<const uint8_t> start = source.ahead();
    for (const EngineChoice* engine : kEngines)
      if (engine->takes(request.direction, start.first(std::min(start.size(), engine->start_size))))
        return engine->run(request, source, sink, observer);
  }
  return run_classic_engine(request, source, sink, observer);
}

}  // namespace

PassResult run_file_pass(const PassRequest& request, PassObserver& observer) {
  observer.on_opening_source();
  if (request.sequence.empty() && !request.uses_keys())
    return PassResult{PassOutcome::kEmptySequence, 0};

  const SourceFile file(request.source);
  if (const Result<void> opened = file.opened(); !opened) return PassResult{opened.error()};
  PassSource source(file.fd());
  DestinationSink sink(request.destination, file, observer);
  PassResult result = run_chosen_engine(request, source, sink, observer);
  result.left_incomplete = sink.discard();  // a destination the engine did not finish
  return result;
}

}  // namespace quindora
