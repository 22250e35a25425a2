// A console device without a terminal, for tests: scripted keys, an instant clock that
// records every pause, and a record of the frames that a terminal would have been shown.
#pragma once

#include <deque>
#include <string_view>
#include <vector>

#include "console/device.h"

namespace quindora {

class HeadlessDevice : public Device {
 public:
  // Keys are handed out in order; once they run out every read is Escape, so a road
  // under test always ends. `keys_exhausted()` tells a test that happened. Key codes are
  // those of console/keys.h.
  void type(std::string_view text);
  void key(int code) { keys_.push_back(code); }

  void present(const Frame& frame, bool urgent) override;
  int read_key() override;
  void pause(int ms) override;
  void bell() override { ++bells_; }

  bool keys_exhausted() const { return exhausted_; }
  size_t keys_left() const { return keys_.size(); }
  const std::vector<int>& pauses() const { return pauses_; }
  int bells() const { return bells_; }
  int urgent_frames() const { return urgent_frames_; }

  // With recording on, every urgent frame's screen is kept.
  void record_frames(bool on) { recording_ = on; }
  const std::vector<Screen>& frames() const { return frames_; }

 private:
  std::deque<int> keys_;
  std::vector<int> pauses_;
  std::vector<Screen> frames_;
  int bells_ = 0;
  int urgent_frames_ = 0;
  bool exhausted_ = false;
  bool recording_ = false;
};

}  // namespace quindora
