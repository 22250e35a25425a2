#include "terminal/terminal_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "console/keys.h"
#include "system/secret_memory.h"
#include "terminal/steady_clock.h"
#include "terminal/terminfo_keys.h"

namespace quindora {

TerminalInput::TerminalInput(int fd) : fd_(fd), raw_(fd) {
  if (!raw_.available()) return;
  // Keys come from a terminal in raw mode: its own description of them counts, and its
  // Enter sends 0x0D, so a line feed is the character 10.
  const char* term = std::getenv("TERM");
  decoder_ = KeyDecoder({.key_strings = terminfo_key_strings(term != nullptr ? term : ""),
                         .line_feed_is_enter = false});
}

void TerminalInput::await_probe(GlyphProbe probe, int64_t until_ms) {
  probe_.emplace(std::move(probe));
  probe_until_ms_ = until_ms;
}

std::optional<GlyphProbeResult> TerminalInput::take_probe_finding() {
  return std::exchange(probe_found_, std::nullopt);
}

void TerminalInput::read_waiting_input() {
  pollfd p{fd_, POLLIN, 0};
  char buf[256];
  while (probe_ && ::poll(&p, 1, 0) > 0) {
    const ssize_t got = ::read(fd_, buf, sizeof buf);
    if (got <= 0) return;
    take_input(std::string_view(buf, static_cast<size_t>(got)));
    secret_memory::wipe(buf, static_cast<size_t>(got));
  }
  if (probe_ && steady_ms() > probe_until_ms_) take_input({});  // no answer in time
}

// A terminal answers within milliseconds; one that does not answer at all costs this wait
// once.
void TerminalInput::await_probe_answers(int ms) {
  const int64_t until = steady_ms() + ms;
  while (probe_) {
    const int64_t left = until - steady_ms();
    if (left <= 0) return;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
    read_waiting_input();
  }
}

// Bytes from the terminal: the probe's answers taken out while they are awaited, the
// rest to the key decoder.
void TerminalInput::take_input(std::string_view bytes) {
  if (!probe_) {
    feed_keys(bytes);
    return;
  }
  std::string keys = probe_->take_reports(bytes);
  if (probe_->complete() || steady_ms() > probe_until_ms_) {
    keys += probe_->release_held();
    if (probe_->complete()) probe_found_ = probe_->result();
    probe_.reset();
  }
  feed_keys(keys);
  secret_memory::wipe(keys.data(), keys.size());
}

void TerminalInput::feed_keys(std::string_view bytes) {
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    decoder_.feed(&byte, 1);
  }
}

// Waits up to `timeout_ms` (-1: for ever) for input and feeds what arrives to the decoder.
// False when the time ran out. A wake-up (a resize, a resume) cuts the wait short: true,
// nothing read.
bool TerminalInput::wait_input(int timeout_ms, int wake_fd) {
  pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd, POLLIN, 0}};
  const int n = ::poll(p, 2, timeout_ms);
  if (n == 0) return false;
  if (n < 0) {
    if (errno != EINTR) input_ended_ = true;
    return true;
  }
  if (p[0].revents == 0) return true;
  char buf[256];
  const ssize_t got = ::read(fd_, buf, sizeof buf);
  if (got > 0) {
    take_input(std::string_view(buf, static_cast<size_t>(got)));
    // Keys typed into the sequence field leave no copy behind.
    secret_memory::wipe(buf, static_cast<size_t>(got));
  } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
    input_ended_ = true;  // end of a pipe or file, or a terminal that went away
  }
  return true;
}

int TerminalInput::read_key(const std::function<void()>& before_each_wait, int wake_fd) {
  for (;;) {
    before_each_wait();
    if (auto key = decoder_.next_key()) return *key;
    if (input_ended_) {
      // Whatever was held resolves now; after that every wait for a key ends at once.
      if (decoder_.waiting()) {
        decoder_.elapsed(KeyDecoder::kEscapeWaitMs);
        if (auto key = decoder_.next_key()) return *key;
      }
      return kEscape;
    }
    if (!decoder_.waiting()) {
      wait_input(-1, wake_fd);
      continue;
    }
    const int64_t start = steady_ms();
    if (!wait_input(KeyDecoder::kEscapeWaitMs, wake_fd)) {
      const int64_t waited = steady_ms() - start;
      decoder_.elapsed(static_cast<int>(std::max<int64_t>(waited, KeyDecoder::kEscapeWaitMs)));
    }
  }
}

}  // namespace quindora
