// Where the console meets the outside world: the keys, the clock and the display.
// The real terminal and the headless test double both implement it.
#pragma once

#include "console/keys.h"
#include "console/screen.h"

namespace quindora {

class Device {
 public:
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  virtual ~Device() = default;

  // The screen changed. A device may show it now or later; it must not fall behind for
  // long, and `urgent` asks for the frame now (before a key wait, a pause and at exit).
  virtual void present(const Frame& frame, bool urgent) = 0;

  // Waits for the next key (console/keys.h). Called right after an urgent present.
  virtual int read_key() = 0;

  // Waits `ms` milliseconds. Called right after an urgent present.
  virtual void pause(int ms) = 0;

  virtual void bell() = 0;
};

}  // namespace quindora
