// The glyph-width probe: reading the terminal's reports out of what it sends, and the
// terminal device asking a terminal that answers one cell, one that answers two and one
// that never answers.
#include "terminal/glyph_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "console/console.h"
#include "screens/dialog_window.h"
#include "screens/start_screen.h"
#include "support/virtual_terminal.h"
#include "terminal/ascii_fallback.h"
#include "terminal/terminal.h"

namespace quindora {
namespace {

TEST(GlyphProbe, AnswersOfOneCellEachSayOneCell) {
  GlyphProbe probe;
  EXPECT_EQ(probe.take_reports("\x1b[7;1R\x1b[7;2R\x1b[7;3R"), "");
  ASSERT_TRUE(probe.complete());
  const GlyphProbeResult r = probe.result();
  EXPECT_TRUE(r.answered);
  EXPECT_TRUE(r.one_cell);
  EXPECT_EQ(r.row, 7);
  EXPECT_EQ(r.column, 1);
}

TEST(GlyphProbe, WideGlyphsOrAWrapSayNotOneCell) {
  for (const char* answers : {"\x1b[7;1R\x1b[7;3R\x1b[7;5R",   // two cells each
                              "\x1b[7;1R\x1b[7;2R\x1b[7;4R",   // the shade two cells
                              "\x1b[7;80R\x1b[8;1R\x1b[8;2R",  // wrapped to the next row
                              "\x1b[7;80R\x1b[7;80R\x1b[7;80R"}) {
    GlyphProbe probe;
    probe.take_reports(answers);
    ASSERT_TRUE(probe.complete()) << answers;
    EXPECT_TRUE(probe.result().answered);
    EXPECT_FALSE(probe.result().one_cell) << answers;
  }
}

// Keys typed while the terminal answers stay keys, in order, and a report split over two
// reads is still a report; a sequence that only starts like one is handed on whole.
TEST(GlyphProbe, KeysBetweenAndAroundTheReportsPassThrough) {
  GlyphProbe probe;
  std::string keys = probe.take_reports("a\x1b[A\x1b[2;");
  keys += probe.take_reports("5Rb\x1b[1;5C\x1b[2");
  keys += probe.take_reports(";6R\x1b[2;7");
  EXPECT_FALSE(probe.complete());
  keys += probe.take_reports("R\x1b[3;1Rc");
  EXPECT_TRUE(probe.complete());
  EXPECT_EQ(keys, "a\x1b[Ab\x1b[1;5C\x1b[3;1Rc") << "after the third, a report is a key";
  EXPECT_TRUE(probe.result().one_cell);
  EXPECT_EQ(probe.result().column, 5);
}

TEST(GlyphProbe, AHeldStartIsHandedBackAndALoneEscapeIsNeverHeld) {
  GlyphProbe probe;
  EXPECT_EQ(probe.take_reports("x\x1b"), "x\x1b");
  EXPECT_EQ(probe.take_reports("\x1b[12"), "");
  EXPECT_EQ(probe.release_held(), "\x1b[12");
  EXPECT_FALSE(probe.result().answered);
}

TEST(GlyphProbe, WithoutGlyphsOnlyThePositionIsAskedFor) {
  GlyphProbe probe(false);
  const std::string request = probe.request();
  EXPECT_EQ(request.find("\xe2"), std::string::npos) << "no UTF-8 glyph";
  probe.take_reports("\x1b[4;9R");
  EXPECT_TRUE(probe.complete());
  EXPECT_FALSE(probe.result().one_cell);
  EXPECT_EQ(probe.result().row, 4);
}

// Asked for its colours as well, the terminal answers those questions first; their replies
// are taken out like the reports, keys between them stay keys, and a terminal that shows
// the questions as text covers at most the probe's row.
TEST(GlyphProbe, ColourQuestionsGoFirstAndTheirRepliesAreTakenOut) {
  GlyphProbe probe(true, true);
  const std::string request = probe.request();
  EXPECT_EQ(request.rfind(ColourQuery::request(), 0), 0u);
  EXPECT_EQ(request.find("\x1b[6n"), ColourQuery::request().size());
  EXPECT_EQ(probe.cells_at_most(), kColumns);
  std::string keys = probe.take_reports("\x1b]4;255;rgb:eeee/eeee/eeee\x1b\\a\x1b[7;1");
  keys += probe.take_reports("R\x1b[7;2R\x1b[7;3R");
  EXPECT_EQ(keys, "a");
  ASSERT_TRUE(probe.complete());
  EXPECT_EQ(probe.result().colours, ColourMode::kPalette256);
  EXPECT_TRUE(probe.result().one_cell);

  GlyphProbe silent(true, true);
  silent.take_reports("\x1b[7;1R\x1b[7;2R\x1b[7;3R");
  EXPECT_EQ(silent.result().colours, std::nullopt) << "no reply, no colours";
  EXPECT_EQ(GlyphProbe().result().colours, std::nullopt);
  EXPECT_EQ(GlyphProbe().request().find("\x1bP"), std::string::npos) << "not asked";
}

// What a terminal emulator answers to the request: each report one cell further on.
TEST(GlyphProbe, AnEmulatorAnswersEveryReport) {
  testing::VirtualTerminal vt(80, 25);
  vt.feed("\x1b[2;3H");
  GlyphProbe probe;
  vt.feed(probe.request());
  const std::string answers = vt.take_answers();
  EXPECT_EQ(answers, "\x1b[2;3R\x1b[2;4R\x1b[2;5R") << "libvterm gives each glyph one cell";
  EXPECT_EQ(probe.take_reports(answers), "");
  EXPECT_TRUE(probe.result().one_cell);
}

// A terminal on the other side of a pty that answers position reports as a terminal
// whose glyphs outside ASCII take `width` cells would (0: it never answers), and keeps
// what the program wrote.
class AnsweringTerminal {
 public:
  explicit AnsweringTerminal(int width) : width_(width) {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
    reader_ = std::thread([this] { run(); });
  }
  ~AnsweringTerminal() {
    stop_ = true;
    reader_.join();
    close(master_);
    close(slave_);
  }
  int slave() const { return slave_; }
  std::string received() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  // Waits until `text` arrived after the first `from` bytes, 5 s at most.
  bool wait_for(const std::string& text, size_t from = 0) {
    for (int i = 0; i < 500; ++i) {
      const std::string got = received();
      if (got.size() > from && got.find(text, from) != std::string::npos) return true;
      usleep(10000);
    }
    return false;
  }
  int answers() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return answers_;
  }
  void type(const std::string& keys) {
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      std::abort();
  }

 private:
  void run() {
    char buf[4096];
    pollfd p{master_, POLLIN, 0};
    while (!stop_) {
      if (::poll(&p, 1, 10) <= 0) continue;
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      const std::lock_guard<std::mutex> lock(mutex_);
      for (ssize_t i = 0; i < n; ++i) take(static_cast<unsigned char>(buf[i]));
      received_.append(buf, static_cast<size_t>(n));
    }
  }
  // Follows the column through the probe: glyphs advance it, ESC 7 / ESC 8 save and
  // restore it, ESC [ 6 n asks for it.
  void take(unsigned char b) {
    sequence_ += static_cast<char>(b);
    if (sequence_ == "\x1b" || sequence_ == "\x1b[" || sequence_ == "\x1b[6") return;
    if (sequence_ == "\x1b[6n") {
      if (width_ > 0) {
        type("\x1b[3;" + std::to_string(column_) + "R");
        ++answers_;
      }
    } else if (sequence_ ==
               "\x1b"
               "7") {
      saved_ = column_;
    } else if (sequence_ ==
               "\x1b"
               "8") {
      column_ = saved_;
    } else if (b >= 0xC0) {
      column_ += width_;
    } else if (b >= 0x20 && b < 0x7F && sequence_.size() == 1) {
      column_ += 1;
    }
    sequence_.clear();
  }

  const int width_;
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
  std::string sequence_;
  int column_ = 5;
  int saved_ = 5;
  int answers_ = 0;
};

// Cursor moves to a column of the same row: ESC [ n G.
int column_moves(const std::string& bytes) {
  int moves = 0;
  for (size_t i = bytes.find("\x1b["); i != std::string::npos; i = bytes.find("\x1b[", i + 1)) {
    size_t j = i + 2;
    while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9') ++j;
    if (j > i + 2 && j < bytes.size() && bytes[j] == 'G') ++moves;
  }
  return moves;
}

TerminalDevice::Options probing_options(int fd) {
  TerminalDevice::Options o;
  o.in_fd = fd;
  o.out_fd = fd;
  o.utf8 = true;
  o.colours = ColourMode::kSixteen;
  o.now_ms = [] { return int64_t{0}; };
  return o;
}

// A row of box glyphs, to see how the renderer sends a run of them.
void put_row_of_boxes(Screen& s, int y) {
  for (int x = 1; x <= kColumns; ++x) s.at(x, y) = Cell{0xCD, attr_of(kYellow, kBlue)};
}

constexpr const char* kFrameEnd = "\x1b[?7h\x1b[?25h";

struct WidthCase {
  int width;  // what the terminal answers; 0 never
  bool runs;  // the renderer then sends runs of glyphs
  friend void PrintTo(const WidthCase& c, std::ostream* os) { *os << "width " << c.width; }
};

class ProbedTerminal : public ::testing::TestWithParam<WidthCase> {};

// The terminal is asked once keys are read raw, so the frames before go out the safe way;
// the frames after the answers in runs where the terminal said one cell, in the ASCII
// stand-ins where it said two. The cells the
// probe printed on are painted again at once. Keys typed meanwhile stay keys, and
// answers that come late are none.
TEST_P(ProbedTerminal, RunsOfGlyphsOnlyWhereTheTerminalSaysOneCell) {
  AnsweringTerminal term(GetParam().width);
  term.type("a");  // typed before the program asked: still a key
  TerminalDevice dev(probing_options(term.slave()));
  Screen s;
  put_row_of_boxes(s, 1);
  dev.present(Frame{s, 1, 1}, true);
  ASSERT_TRUE(term.wait_for(kFrameEnd)) << "the first frame came";
  EXPECT_GE(column_moves(term.received()), kColumns - 1) << "the first frame the safe way";
  EXPECT_EQ(term.received().find("\x1b[6n"), std::string::npos) << "no probe before raw mode";
  const size_t painted = term.received().size();
  dev.pause(1);  // raw mode from here on
  ASSERT_TRUE(term.wait_for(kFrameEnd, painted));
  const std::string probe = term.received().substr(painted);
  ASSERT_NE(probe.find("\x1b[6n"), std::string::npos);
  const size_t repaint = probe.find("\x1b[1;1H", probe.rfind("\x1b[6n"));
  ASSERT_NE(repaint, std::string::npos) << "its cells painted again";
  EXPECT_NE(probe.find("\xe2\x95\x90", repaint), std::string::npos);
  if (GetParam().width > 0) {
    for (int i = 0; i < 500 && term.answers() < 3; ++i) usleep(10000);
    ASSERT_EQ(term.answers(), 3);
  }
  const size_t before = term.received().size();
  put_row_of_boxes(s, 5);
  dev.present(Frame{s, 1, 1}, true);
  ASSERT_TRUE(term.wait_for(kFrameEnd, before)) << "the next frame came";
  const std::string next = term.received().substr(before);
  const bool ascii = std::all_of(next.begin(), next.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (GetParam().runs)
    EXPECT_LE(column_moves(next), 1) << "one run for the row";
  else if (GetParam().width == 2)
    EXPECT_TRUE(ascii) << "two cells wide: the ASCII stand-ins, no glyph to move after";
  else
    EXPECT_GE(column_moves(next), kColumns - 1) << "a move after each glyph";
  EXPECT_EQ(ascii, GetParam().width == 2);
  EXPECT_EQ(dev.read_key(), 'a');
  if (GetParam().width == 0) {
    // The answer comes late: it is not taken for a key (it would read as F3).
    term.type("\x1b[3;5R\x1b[3;6R\x1b[3;7Rb");
    EXPECT_EQ(dev.read_key(), 'b');
  }
  dev.finish();
}

INSTANTIATE_TEST_SUITE_P(Table, ProbedTerminal,
                         ::testing::Values(WidthCase{1, true}, WidthCase{2, false},
                                           WidthCase{0, false}),
                         [](const ::testing::TestParamInfo<WidthCase>& info) {
                           return info.param.width == 0
                                      ? std::string("never_answers")
                                      : "answers_" + std::to_string(info.param.width);
                         });

// A terminal that draws line and shade glyphs two cells wide (xterm -cjk_width): once it
// has said so, the start screen and the dialog go out in the ASCII stand-ins, painted
// whole again, with every cell in its place and in its colours.
TEST(ProbedTerminalWide, ScreensGoOutInTheAsciiStandInsWithEveryCellInPlace) {
  AnsweringTerminal term(2);
  TerminalDevice dev(probing_options(term.slave()));
  Console con(dev);
  draw_start_screen(con);
  con.flush();
  ASSERT_TRUE(term.wait_for(kFrameEnd));
  dev.pause(1);  // raw mode: the probe goes out
  for (int i = 0; i < 500 && term.answers() < 3; ++i) usleep(10000);
  ASSERT_EQ(term.answers(), 3);
  const size_t answered = term.received().size();
  con.window(kDialogWindow);
  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  con.clrscr();
  con.cputs("From :=> ");
  con.flush();
  ASSERT_TRUE(term.wait_for(kFrameEnd, answered));
  const std::string after = term.received().substr(answered);
  EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  })) << "a glyph outside ASCII went out";
  testing::VirtualTerminal shown(80, 25);
  shown.feed(after);
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      const Cell want = con.screen().at(x, y);
      const testing::TermCell got = shown.cell(x, y);
      ASSERT_EQ(got.ch, static_cast<char32_t>(ascii_stand_in(want.ch))) << x << "," << y;
      ASSERT_EQ(got.fore, testing::kAnsiOfPc[want.attr & 15]) << x << "," << y;
      ASSERT_EQ(got.back, testing::kAnsiOfPc[(want.attr >> 4) & 7]) << x << "," << y;
    }
  dev.finish();
}

// Given the width, the device asks nothing.
TEST(ProbedTerminalOptions, AGivenWidthSendsNoProbe) {
  AnsweringTerminal term(1);
  TerminalDevice::Options o = probing_options(term.slave());
  o.glyphs_one_cell = true;
  TerminalDevice dev(o);
  Screen s;
  put_row_of_boxes(s, 3);
  dev.present(Frame{s, 1, 1}, true);
  dev.pause(1);
  ASSERT_TRUE(term.wait_for(kFrameEnd));
  EXPECT_EQ(term.received().find("\x1b[6n"), std::string::npos);
  EXPECT_LE(column_moves(term.received()), 1);
  dev.finish();
}

}  // namespace
}  // namespace quindora
