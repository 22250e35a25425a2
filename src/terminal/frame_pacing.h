// How often frames reach the terminal: at most one every kFrameIntervalMs. A frame that
// comes sooner is held back and drawn when its time comes, unless a newer one takes its
// place first, so that the terminal never falls behind a program that changes the screen
// faster than it can be shown, nor stays behind while the program is busy elsewhere.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "console/screen.h"

namespace quindora {

class FramePacing {
 public:
  static constexpr int kFrameIntervalMs = 16;

  // `draw` shows a frame; it is called with `mutex` held, which guards everything it
  // touches. With a clock given (`now`), its giver calls catch_up(); without one, the
  // steady clock counts and a timer thread draws the held frame in time.
  FramePacing(std::mutex& mutex, std::function<int64_t()> now,
              std::function<void(const Frame&)> draw);
  ~FramePacing();
  FramePacing(const FramePacing&) = delete;
  FramePacing& operator=(const FramePacing&) = delete;

  // The calls below are made with the mutex held.

  // Draws `frame` now when it is urgent or its time has come, else holds it back.
  void present(const Frame& frame, bool urgent);
  // Draws `frame` now, whatever the time.
  void draw_now(const Frame& frame);
  // Draws the held frame once its time has come.
  void catch_up();
  // Draws the held frame now; false when none was held.
  bool flush();
  bool drawn_once() const { return drawn_once_; }

  // Ends the timer thread; called without the mutex held, before the last frame.
  void stop();

 private:
  int64_t now() const;
  void hold_back(const Frame& frame);
  void timer_loop();

  std::mutex& mutex_;
  std::function<int64_t()> now_;
  std::function<void(const Frame&)> draw_;
  int64_t last_draw_ms_ = 0;
  bool drawn_once_ = false;

  bool held_ = false;
  Screen held_screen_{};
  int held_x_ = 1;
  int held_y_ = 1;

  std::condition_variable timer_wake_;
  std::thread timer_;
  bool stop_timer_ = false;
};

}  // namespace quindora
