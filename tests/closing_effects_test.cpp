#include "screens/closing_effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "screens/dialog_window.h"
#include "screens/farewell.h"
#include "screens/rockfall.h"
#include "screens/start_screen.h"
#include "support/image_screen.h"

namespace quindora {
namespace {

using testing::with_image;

constexpr Cell kWipeCell{0xB0, attr_of(kDarkGrey, kBlack)};

// What one present showed: the cells that changed since the previous one, and the cursor.
struct Change {
  size_t index;
  Cell cell;
};
struct Shown {
  bool urgent;
  int cursor_x, cursor_y;
  std::vector<Change> changes;
};

// A headless device that also keeps every present, urgent or not, as a change list, so a
// test can follow the effects one console call at a time.
class SpyDevice : public HeadlessDevice {
 public:
  void present(const Frame& frame, bool urgent) override {
    Shown s{urgent, frame.cursor_x, frame.cursor_y, {}};
    for (size_t i = 0; i < frame.screen.cells.size(); ++i)
      if (frame.screen.cells[i] != last_.cells[i]) s.changes.push_back({i, frame.screen.cells[i]});
    last_ = frame.screen;
    log_.push_back(std::move(s));
    HeadlessDevice::present(frame, urgent);
  }

  // Starts a new log from what is on show now.
  void start_log() {
    log_.clear();
    log_start_ = last_;
  }
  [[nodiscard]] const std::vector<Shown>& log() const { return log_; }
  [[nodiscard]] const Screen& log_start() const { return log_start_; }

 private:
  Screen last_{};
  Screen log_start_{};
  std::vector<Shown> log_;
};

Screen start_screen() {
  return with_image(kStartScreenImage);
}

Screen buried_start_screen() {
  return with_image(kRockfallImage, kDialogWindow.left, kDialogWindow.top, start_screen());
}

Screen farewell_screen() {
  return with_image(kFarewellImage);
}

// `s` with every column x showing column source(x) of it.
Screen with_columns(const Screen& s, const std::function<int(int)>& source) {
  Screen out;
  for (int y = 1; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x) out.at(x, y) = s.at(source(x), y);
  return out;
}

void apply(Screen& s, const Shown& shown) {
  for (const Change& c : shown.changes) s.cells[c.index] = c.cell;
}

struct ClosingEffects : ::testing::Test {
  SpyDevice device;
  Console con{device};

  // The console as the dialog leaves it: the dialog window, colours of its own, text in it
  // and the cursor away from the corner.
  void SetUp() override {
    con.window(kDialogWindow);
    con.textcolor(kYellow);
    con.textbackground(kGreen);
    con.clrscr();
    con.cputs("leftover text from the dialog");
    device.record_frames(true);
    device.start_log();
  }
};

// What a pass does to the picture: a left pass moves it one column left and keeps column
// 80 as it was, a right pass moves it one column right and keeps column 1.
int after_left_pass(int x) {
  return std::min(x + 1, kColumns);
}
int after_right_pass(int x) {
  return std::max(x - 1, 1);
}

TEST_F(ClosingEffects, EveryPassIsShownAsItsOwnFrameOfTheShiftedPicture) {
  shake_screen(con);
  ASSERT_EQ(device.frames().size(), 20u);
  Screen expected = start_screen();
  for (size_t pass = 0; pass < 20; ++pass) {
    const bool left = pass % 4 < 2;
    expected = with_columns(expected, left ? after_left_pass : after_right_pass);
    EXPECT_EQ(device.frames()[pass], expected)
        << "cycle " << pass / 4 + 1 << ", " << (left ? "left" : "right") << " pass "
        << pass % 2 + 1;
  }
}

TEST_F(ClosingEffects, AfterEveryCycleColumnsOneAndTwoCopyColumnThree) {
  shake_screen(con);
  ASSERT_EQ(device.frames().size(), 20u);
  const Screen start = start_screen();
  for (size_t cycle = 0; cycle < 5; ++cycle) {
    const Screen& f = device.frames()[cycle * 4 + 3];
    for (int y = 1; y <= kRows; ++y) {
      EXPECT_EQ(f.at(1, y), f.at(3, y)) << "cycle " << cycle + 1 << " row " << y;
      EXPECT_EQ(f.at(2, y), f.at(3, y)) << "cycle " << cycle + 1 << " row " << y;
      for (int x = 3; x <= kColumns; ++x)
        EXPECT_EQ(f.at(x, y), start.at(x, y)) << "cycle " << cycle + 1 << " " << x << "," << y;
    }
  }
}

TEST_F(ClosingEffects, ShakeEndsOnTheStartScreenUnderTheRockfallPanel) {
  shake_screen(con);
  // The panel covers exactly columns 21 to 60 of rows 6 to 20; every other cell is the
  // start screen's, repainted whole after the last cycle.
  EXPECT_EQ(con.screen(), buried_start_screen());
  EXPECT_EQ(con.current_window(), (Rect{1, 1, kColumns, kRows}));
  EXPECT_EQ(con.cursor_screen_x(), 1);
  EXPECT_EQ(con.cursor_screen_y(), 1);
  EXPECT_EQ(con.attribute(), attr_of(kYellow, kGreen)) << "the effects set no colours";
}

// After each row's pause rows 1 to y are wiped and the rows below untouched.
TEST_F(ClosingEffects, WipeGoesRowByRowOverEveryCellWithoutScrolling) {
  shake_screen(con);
  const Screen buried = con.screen();
  device.start_log();
  const size_t frames_before = device.frames().size();
  show_farewell(con);

  const std::vector<Screen> frames(device.frames().begin() + static_cast<long>(frames_before),
                                   device.frames().end());
  ASSERT_EQ(frames.size(), 28u);  // sleep, 25 row pauses, sleep, the final flush
  EXPECT_EQ(frames[0], buried) << "the rock-fall panel stays on show for the first sleep";
  for (int y = 1; y <= kRows; ++y) {
    const Screen& f = frames[static_cast<size_t>(y)];
    for (int row = 1; row <= kRows; ++row) {
      for (int x = 1; x <= kColumns; ++x) {
        ASSERT_EQ(f.at(x, row), row <= y ? kWipeCell : buried.at(x, row))
            << "after row " << y << ": " << x << "," << row;
      }
    }
  }
  // The second sleep shows the wipe cell from corner to corner, column 80 of row 25 too.
  EXPECT_TRUE(std::all_of(frames[26].cells.begin(), frames[26].cells.end(),
                          [](const Cell& c) { return c == kWipeCell; }));
}

TEST_F(ClosingEffects, PausesInOrderAndLength) {
  shake_screen(con);
  show_farewell(con);
  std::vector<int> expected(20, 25);        // one short hold per shake pass
  expected.push_back(2000);                 // the rock-fall panel
  expected.insert(expected.end(), 25, 10);  // after each wiped row
  expected.push_back(2000);                 // the screen all dark grey
  EXPECT_EQ(device.pauses(), expected);
}

TEST_F(ClosingEffects, FarewellScreenStaysWithTheCursorAtColumnOneOfRow24) {
  shake_screen(con);
  show_farewell(con);
  EXPECT_EQ(con.screen(), farewell_screen());
  EXPECT_EQ(con.cursor_screen_x(), 1);
  EXPECT_EQ(con.cursor_screen_y(), 24);
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 24);
  // The terminal has been shown that last state.
  ASSERT_FALSE(device.frames().empty());
  EXPECT_EQ(device.frames().back(), farewell_screen());
  ASSERT_FALSE(device.log().empty());
  EXPECT_TRUE(device.log().back().urgent);
  EXPECT_EQ(device.log().back().cursor_x, 1);
  EXPECT_EQ(device.log().back().cursor_y, 24);
}

// Until the farewell screen is up the cursor stays where the first repaint put it.
TEST_F(ClosingEffects, CursorStaysInTheCornerUntilTheFarewellScreen) {
  shake_screen(con);
  show_farewell(con);
  const std::vector<Shown>& log = device.log();
  Screen shown = device.log_start();
  size_t i = 0;
  for (; i < log.size() && log[i].cursor_x == 1 && log[i].cursor_y == 1; ++i) apply(shown, log[i]);
  ASSERT_LT(i, log.size());
  EXPECT_EQ(shown, farewell_screen()) << "the cursor moved before the farewell screen was up";
  for (; i < log.size(); ++i) {
    EXPECT_EQ(log[i].cursor_x, 1) << i;
    EXPECT_EQ(log[i].cursor_y, 24) << i;
  }
}

TEST_F(ClosingEffects, KeysTypedAheadAreLeftUnread) {
  device.type("y\r");
  device.key(kEscape);
  device.key(key::kLeft);
  shake_screen(con);
  show_farewell(con);
  EXPECT_EQ(device.keys_left(), 4u);
  EXPECT_FALSE(device.keys_exhausted());
}

}  // namespace
}  // namespace quindora
