// What the engines of the stream formats (cipher/age_engine.h, cipher/sealed_engine.h) do
// alike around their pass: the observer hears of the key derivation and of the plaintext
// count, and the stream's end, or the destination's, is the pass's result.
#pragma once

#include "cipher/destination_sink.h"
#include "cipher/file_pass.h"
#include "cipher/stream_pass.h"

namespace quindora {

// Tells `observer` of the key derivation before it starts.
void tell_key_derivation(StreamOptions& options, PassObserver& observer);

// The plaintext count for `observer`, which like the classic count shows no number before
// the first byte.
StreamProgress progress_for(PassObserver& observer);

// The stream's failure, which is also the destination's where it could not be opened or
// written (the sink's writes returned it); else the destination is finished.
PassResult end_of_stream(const StreamResult& stream, DestinationSink& sink);

}  // namespace quindora
