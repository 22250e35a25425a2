#include "terminal/frame_pacing.h"

#include <chrono>
#include <utility>

#include "system/threads.h"
#include "terminal/steady_clock.h"

namespace quindora {

FramePacing::FramePacing(std::mutex& mutex, std::function<int64_t()> now,
                         std::function<void(const Frame&)> draw)
    : mutex_(mutex), now_(std::move(now)), draw_(std::move(draw)) {}

FramePacing::~FramePacing() {
  stop();
}

int64_t FramePacing::now() const {
  return now_ ? now_() : steady_ms();
}

void FramePacing::present(const Frame& frame, bool urgent) {
  if (!urgent && drawn_once_ && now() - last_draw_ms_ < kFrameIntervalMs) {
    hold_back(frame);
    return;
  }
  held_ = false;
  draw_now(frame);
}

void FramePacing::draw_now(const Frame& frame) {
  draw_(frame);
  last_draw_ms_ = now();
  drawn_once_ = true;
}

void FramePacing::hold_back(const Frame& frame) {
  const bool held_already = held_;
  held_screen_ = frame.screen;
  held_x_ = frame.cursor_x;
  held_y_ = frame.cursor_y;
  held_ = true;
  if (now_) return;  // a clock of the caller's own: the caller catches up
  // Without a thread, the held frame goes out at the next key wait, pause or frame.
  if (!timer_.joinable()) timer_ = start_worker_thread([this] { timer_loop(); });
  // A timer that already waits for a held frame's time draws this one instead; only one
  // with nothing to do sleeps until it is woken.
  else if (!held_already)
    timer_wake_.notify_one();
}

void FramePacing::catch_up() {
  if (!held_ || now() - last_draw_ms_ < kFrameIntervalMs) return;
  flush();
}

bool FramePacing::flush() {
  if (!held_) return false;
  held_ = false;
  draw_now(Frame{held_screen_, held_x_, held_y_});
  return true;
}

void FramePacing::timer_loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_timer_) {
    if (!held_) {
      timer_wake_.wait(lock);
      continue;
    }
    const int64_t wait = last_draw_ms_ + kFrameIntervalMs - now();
    if (wait > 0) {
      timer_wake_.wait_for(lock, std::chrono::milliseconds(wait));
      continue;
    }
    catch_up();
  }
}

void FramePacing::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_timer_ = true;
  }
  timer_wake_.notify_one();
  if (timer_.joinable()) timer_.join();
}

}  // namespace quindora
