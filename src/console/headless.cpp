/*
 * Stands in for a terminal: plays back queued keys, and logs pauses and urgent frames instead of
 * waiting or drawing.
 */
#include "console/headless.h"

#include <algorithm>
#include <iterator>

namespace quindora {

void HeadlessDevice::type(std::string_view text) {
  // Without the cast, bytes from 0x80 up would become negative keys where char is signed.
  std::transform(text.begin(), text.end(), std::back_inserter(keys_),
                 [](char c) { return static_cast<unsigned char>(c); });
}

void HeadlessDevice::present(const Frame& frame, bool urgent) {
  if (!urgent) return;
  ++urgent_frames_;
  if (recording_) frames_.push_back(frame.screen);
}

int HeadlessDevice::read_key() {
  if (keys_.empty()) {
    exhausted_ = true;
    return kEscape;
  }
  const int k = keys_.front();
  keys_.pop_front();
  return k;
}

void HeadlessDevice::pause(int ms) {
  pauses_.push_back(ms);
}

}  // namespace quindora
