// The terminal device in this process, on a pseudo-terminal pair or on pipes: what it
// writes, how it paces frames, how it reads keys and what it leaves behind.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/keys.h"
#include "console/plain_text.h"
#include "support/pty_run.h"
#include "support/random_screen.h"
#include "support/virtual_terminal.h"
#include "system/write_all.h"
#include "terminal/locale.h"
#include "terminal/terminal.h"

namespace quindora {
namespace {

using testing::random_screen;
using testing::same_settings;
using testing::VirtualTerminal;

std::string drain(int fd) {
  std::string out;
  char buf[8192];
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, 20) > 0) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

// A pseudo-terminal pair: the device gets the terminal side, the test plays the user.
// A thread keeps reading the other side, as a terminal would, so that large frames never
// block the device.
struct PtyFixture : ::testing::Test {
  int master = -1;
  int slave = -1;
  termios before{};
  int64_t clock_ms = 0;
  VirtualTerminal vt{80, 25};
  std::mutex mutex;
  std::string received;
  std::atomic<bool> stop{false};
  std::thread reader;

  void SetUp() override {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    reader = std::thread([this] {
      char buf[8192];
      pollfd p{master, POLLIN, 0};
      while (!stop) {
        if (::poll(&p, 1, 10) <= 0) continue;
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;
        const std::lock_guard<std::mutex> lock(mutex);
        received.append(buf, static_cast<size_t>(n));
      }
    });
  }
  void TearDown() override {
    stop = true;
    reader.join();
    close(master);
    close(slave);
  }
  TerminalDevice::Options options() {
    TerminalDevice::Options o;
    o.in_fd = slave;
    o.out_fd = slave;
    o.utf8 = true;
    o.colours = ColourMode::kSixteen;
    o.glyphs_one_cell = false;  // no probe: this terminal does not answer
    o.now_ms = [this] { return clock_ms; };
    return o;
  }
  // What arrived since the last call, once nothing more came for a moment; fed to `vt`.
  std::string shown() {
    std::string bytes;
    for (int quiet = 0; quiet < 5;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      const std::lock_guard<std::mutex> lock(mutex);
      if (received.empty()) {
        ++quiet;
        continue;
      }
      quiet = 0;
      bytes += received;
      received.clear();
    }
    vt.feed(bytes);
    return bytes;
  }
  void type(std::string_view keys) {
    ASSERT_EQ(::write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
};

TEST_F(PtyFixture, NonUrgentFramesArePacedAndUrgentOnesAlwaysGoOut) {
  TerminalDevice dev(options());
  Screen s = random_screen(1);
  dev.present(Frame{s, 1, 1}, false);
  EXPECT_EQ(dev.frames_written(), 1) << "the first frame goes out at once";
  for (int i = 0; i < 10; ++i) {
    clock_ms += 1;
    s.at(1 + i, 1).ch = static_cast<uint8_t>('0' + i);
    dev.present(Frame{s, 1, 1}, false);
  }
  EXPECT_EQ(dev.frames_written(), 1) << "ten changes within 10 ms";
  clock_ms = TerminalDevice::kFrameIntervalMs;
  s.at(20, 1).ch = 'N';
  dev.present(Frame{s, 1, 1}, false);
  EXPECT_EQ(dev.frames_written(), 2);
  shown();
  EXPECT_EQ(vt.row_text(1).substr(0, 10), "0123456789") << "a later frame caught up";
  s.at(30, 1).ch = 'U';
  dev.present(Frame{s, 2, 2}, true);
  EXPECT_EQ(dev.frames_written(), 3) << "urgent, though only 0 ms after the last";
  shown();
  EXPECT_EQ(vt.cell(30, 1).ch, U'U');
  EXPECT_EQ(vt.cursor_x(), 2);
}

// A frame held back by the pacing is drawn when its time comes, even when no other frame
// follows: a pass that waits for a slow source must not leave an old picture standing.
TEST_F(PtyFixture, HeldBackFrameIsDrawnWhenItsTimeComes) {
  TerminalDevice dev(options());
  Screen s;
  dev.present(Frame{s, 1, 1}, true);
  s.at(1, 1).ch = 'P';
  dev.present(Frame{s, 2, 1}, false);
  dev.catch_up();
  EXPECT_EQ(dev.frames_written(), 1) << "too early";
  clock_ms = TerminalDevice::kFrameIntervalMs;
  dev.catch_up();
  EXPECT_EQ(dev.frames_written(), 2);
  shown();
  EXPECT_EQ(vt.cell(1, 1).ch, U'P');
  dev.catch_up();
  EXPECT_EQ(dev.frames_written(), 2) << "drawn once";
}

TEST_F(PtyFixture, WithTheSteadyClockHeldBackFramesCatchUpByThemselves) {
  TerminalDevice::Options o = options();
  o.now_ms = nullptr;
  TerminalDevice dev(o);
  Screen s;
  dev.present(Frame{s, 1, 1}, true);
  const std::string line = " Processing data";
  for (size_t i = 0; i < line.size(); ++i) {
    s.at(1 + static_cast<int>(i), 3).ch = static_cast<uint8_t>(line[i]);
    dev.present(Frame{s, 1, 1}, false);
  }
  // Nothing more is presented; the last frame arrives all the same.
  for (int i = 0; i < 20 && vt.row_text(3) != line; ++i) shown();
  EXPECT_EQ(vt.row_text(3), line);
}

// At 60 frames a second at most: a thousand changes over one simulated second.
TEST_F(PtyFixture, AThousandChangesInASecondMakeAboutSixtyFrames) {
  TerminalDevice dev(options());
  Screen s;
  for (int i = 0; i < 1000; ++i) {
    clock_ms = i;
    s.at(1 + i % 80, 2).ch = static_cast<uint8_t>('a' + i % 26);
    dev.present(Frame{s, 1, 1}, false);
  }
  EXPECT_GE(dev.frames_written(), 55);
  EXPECT_LE(dev.frames_written(), 64);
}

TEST_F(PtyFixture, BellGoesOutWithTheNextFrame) {
  TerminalDevice dev(options());
  const Screen s = random_screen(2);
  dev.present(Frame{s, 1, 1}, true);
  shown();
  dev.bell();
  EXPECT_EQ(vt.bells(), 0);
  dev.present(Frame{s, 1, 1}, true);
  EXPECT_EQ(shown(), "\a");
  EXPECT_EQ(vt.bells(), 1);
}

TEST_F(PtyFixture, KeysAreReadRawAndTheSettingsComeBackAtTheEnd) {
  std::optional<TerminalDevice> dev(options());
  const Screen s{};
  dev->present(Frame{s, 1, 1}, true);
  termios before{};
  tcgetattr(slave, &before);
  EXPECT_NE(before.c_lflag & ICANON, 0u) << "no raw mode before keys are read";
  // Keys typed before raw mode would meet the line discipline (Ctrl-C would flush them),
  // so they are typed once the first read has switched the terminal over.
  auto first = std::async(std::launch::async, [&] { return dev->read_key(); });
  EXPECT_TRUE(testing::wait_for_raw_mode(slave)) << "the read did not switch to raw mode";
  type("a\x03\n\r");
  const bool ready = first.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!ready) type("x\x03\r");  // lets the read end, so the test fails instead of hanging
  ASSERT_TRUE(ready) << "the first key never came";
  EXPECT_EQ(first.get(), 'a');
  EXPECT_EQ(dev->read_key(), 3) << "Ctrl-C is an ordinary key";
  EXPECT_EQ(dev->read_key(), kLineFeed) << "a line feed is a character, as Ctrl-J on the PC";
  EXPECT_EQ(dev->read_key(), kEnter) << "Enter is 13";
  termios during{};
  tcgetattr(slave, &during);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON | ISIG), 0u);
  type("typed while busy");
  pollfd pending{slave, POLLIN, 0};
  ASSERT_EQ(::poll(&pending, 1, 2000), 1) << "the typed keys reached the terminal";
  dev->finish();
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_TRUE(same_settings(before, after));
  const int flags = fcntl(slave, F_GETFL);
  fcntl(slave, F_SETFL, flags | O_NONBLOCK);
  char c;
  EXPECT_EQ(::read(slave, &c, 1), -1) << "keys typed during the run were discarded";
  fcntl(slave, F_SETFL, flags);
}

TEST_F(PtyFixture, LoneEscapeIsAKey) {
  TerminalDevice dev(options());
  type("\x1b");
  auto key = std::async(std::launch::async, [&] { return dev.read_key(); });
  const bool ready = key.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  if (!ready) type("x");  // lets the wait end, so the test fails instead of hanging
  ASSERT_TRUE(ready) << "a lone Escape waited for more";
  EXPECT_EQ(key.get(), kEscape);
}

// The terminal that TERM names describes its own keys: on an SCO console 0x7F is Delete and
// ESC [ L is Insert, where Backspace sends ^H.
TEST_F(PtyFixture, TheTerminalsOwnKeyStringsCount) {
  const char* const term = std::getenv("TERM");
  const std::string saved = term != nullptr ? term : "";
  setenv("TERM", "scoansi", 1);
  TerminalDevice dev(options());
  if (term != nullptr) {
    setenv("TERM", saved.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
  auto keys = std::async(std::launch::async, [&] {
    std::vector<int> got;
    for (int i = 0; i < 3; ++i) got.push_back(dev.read_key());
    return got;
  });
  EXPECT_TRUE(testing::wait_for_raw_mode(slave)) << "the read did not switch to raw mode";
  type("\x7f\x1b[L\b");
  const bool ready = keys.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  if (!ready) type("xxx");  // lets the reads end, so the test fails instead of hanging
  ASSERT_TRUE(ready);
  EXPECT_EQ(keys.get(), (std::vector<int>{key::kDelete, key::kInsert, kBackspace}));
}

TEST_F(PtyFixture, FinishLeavesTheLastFrameAndAUsablePrompt) {
  {
    TerminalDevice dev(options());
    const Screen s = random_screen(4);
    dev.present(Frame{s, 1, 24}, false);
    Screen later = s;
    later.at(5, 5) = Cell{'L', attr_of(kWhite, kBlue)};
    dev.present(Frame{later, 1, 24}, false);  // paced out: only the end shows it
    dev.finish(Frame{later, 1, 24});
  }
  shown();
  vt.feed("$");
  EXPECT_EQ(vt.cell(5, 5).ch, U'L') << "the last frame stands as painted\n" << vt.dump();
  EXPECT_EQ(vt.cell(1, 24).ch, U'$') << "the prompt starts at the console's cursor";
  EXPECT_EQ(vt.scrolled_rows(), kRows) << "only the rows kept in the scrollback at the start";
}

TEST_F(PtyFixture, TerminalSizeIsReadAtTheStart) {
  winsize ws{};
  ws.ws_col = 40;
  ws.ws_row = 10;
  ioctl(slave, TIOCSWINSZ, &ws);
  TerminalDevice dev(options());
  Screen s;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) s.at(x, y).ch = static_cast<uint8_t>('a' + y - 1);
  dev.present(Frame{s, 1, 1}, true);
  VirtualTerminal small(40, 10);
  small.feed(shown());
  EXPECT_EQ(small.scrolled_rows(), 10) << "the terminal's rows kept in its scrollback, no more";
  for (int y = 1; y <= 10; ++y)
    EXPECT_EQ(small.row_text(y), std::string(40, static_cast<char>('a' + y - 1))) << small.dump();
}

// Standard input from a pipe: its bytes are the keys, and once it ends every wait for a
// key ends at once with Escape.
TEST(TerminalKeys, PipedInputGivesItsBytesThenEscapeForEver) {
  int in[2], out[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(::write(in[1], "ab\n\x1b", 4), 4);
  close(in[1]);
  TerminalDevice::Options o;
  o.in_fd = in[0];
  o.out_fd = out[1];
  TerminalDevice dev(o);
  auto keys = std::async(std::launch::async, [&] {
    std::string got;
    for (int i = 0; i < 7; ++i) got += std::to_string(dev.read_key()) + " ";
    return got;
  });
  ASSERT_EQ(keys.wait_for(std::chrono::seconds(2)), std::future_status::ready) << "it blocked";
  EXPECT_EQ(keys.get(), "97 98 13 27 27 27 27 ") << "a line feed from a pipe is Enter";
  dev.finish();
  close(in[0]);
  close(out[0]);
  close(out[1]);
}

// Standard output not a terminal: nothing while the program runs, then the last screen
// as plain text; no escape sequences and no bell at all.
TEST(TerminalPlain, OutputThatIsNoTerminalGetsThePlainScreenAtTheEnd) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  TerminalDevice::Options o;
  o.in_fd = -1;
  o.out_fd = out[1];
  o.utf8 = true;
  Screen s;
  std::string expected;
  {
    TerminalDevice dev(o);
    s = random_screen(6);
    dev.present(Frame{s, 1, 1}, true);
    dev.bell();
    s.at(3, 3).ch = 'Z';
    dev.present(Frame{s, 1, 1}, false);
    dev.present(Frame{s, 1, 1}, true);
    EXPECT_EQ(drain(out[0]), "") << "nothing before the end";
    dev.finish();
    expected = plain_text(s);
  }
  close(out[1]);
  const std::string got = drain(out[0]);
  close(out[0]);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got.find('\x1b'), std::string::npos);
  EXPECT_EQ(got.find('\a'), std::string::npos);
}

// Short writes: a non-blocking pipe that takes only what fits, drained slowly.
TEST(WriteAll, SurvivesShortWritesAndAFullPipe) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
  std::string data;
  for (int i = 0; i < 300000; ++i) data += static_cast<char>('a' + i % 23);
  std::string got;
  std::thread reader([&] {
    char buf[1000];
    ssize_t n;
    while ((n = ::read(p[0], buf, sizeof buf)) > 0) {
      got.append(buf, static_cast<size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  EXPECT_TRUE(write_all(p[1], data));
  close(p[1]);
  reader.join();
  close(p[0]);
  EXPECT_EQ(got, data);
}

TEST(WriteAll, ReportsADescriptorThatFails) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  signal(SIGPIPE, SIG_IGN);
  EXPECT_FALSE(write_all(p[1], "lost"));
  close(p[1]);
}

// The locale decides UTF-8 or ASCII stand-ins; a locale that is not installed still
// names the terminal's character set.
TEST(Locale, Utf8IsTakenFromTheLocaleVariables) {
  struct Case {
    const char* lc_all;
    const char* lang;
    bool utf8;
  };
  const Case cases[] = {{nullptr, "C.UTF-8", true},
                        {nullptr, "C", false},
                        {nullptr, "POSIX", false},
                        {"C", "C.UTF-8", false},
                        {"C.utf8", "C", true},
                        {nullptr, "xx_QQ.UTF-8", true},
                        {nullptr, "xx_QQ.ISO-8859-1", false},
                        {nullptr, nullptr, false}};
  const char* saved[3];
  std::string keep[3];
  const char* names[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (int i = 0; i < 3; ++i) {
    saved[i] = std::getenv(names[i]);
    if (saved[i]) keep[i] = saved[i];
  }
  for (const Case& c : cases) {
    unsetenv("LC_CTYPE");
    c.lc_all ? setenv("LC_ALL", c.lc_all, 1) : unsetenv("LC_ALL");
    c.lang ? setenv("LANG", c.lang, 1) : unsetenv("LANG");
    EXPECT_EQ(locale_is_utf8(), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " / " << (c.lang ? c.lang : "-");
  }
  for (int i = 0; i < 3; ++i) saved[i] ? setenv(names[i], keep[i].c_str(), 1) : unsetenv(names[i]);
}

}  // namespace
}  // namespace quindora
