// What the user sees of a pass: the status lines, the count and the closing lines, on the
// whole screen of the command line and in the dialog window of the interactive road.
#include "control/pass_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "cipher/classic_engine.h"
#include "console/console.h"
#include "console/headless.h"
#include "support/dialog_window.h"
#include "support/files.h"
#include "support/image_screen.h"

namespace quindora {
namespace {

using testing::random_bytes;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr uint8_t kBar = attr_of(kBlue, kBrown);
constexpr uint8_t kStandard = attr_of(kYellow, kGreen);

struct PassScreenFixture : ::testing::Test {
  HeadlessDevice device;
  Console con{device};
  TempDir dir;

  PassResult run(Road road, const std::string& in, const std::string& out,
                 std::string_view sequence = "secret") {
    return run_pass_on_screen(con, road, PassRequest{in, out, Direction::kEncrypt, sequence});
  }

  void expect_attr(int y, int from, int to, uint8_t attr) {
    for (int x = from; x <= to; ++x)
      EXPECT_EQ(con.screen().at(x, y).attr, attr) << "column " << x << ", row " << y;
  }
  // One status line at screen column `left`: the text, blanks to 27 cells, blue on brown.
  void expect_status(int left, int y, const std::string& text) {
    std::string bar = text;
    bar.resize(27, ' ');
    EXPECT_EQ(testing::screen_row(con, y, left, left + 26), bar) << "row " << y;
    expect_attr(y, left, left + 26, kBar);
  }
  // The six lines of a pass that ran, from screen row `top`, with the count `bytes`.
  void expect_finished_pass(int left, int top, size_t bytes) {
    const std::string lines[] = {" Opening source file", " Opening destination file",
                                 " Processing data",     " Data Bytes : " + std::to_string(bytes),
                                 " .-=) Hit a Key (=-.", " +                 +"};
    for (int i = 0; i < 6; ++i) expect_status(left, top + i, lines[i]);
  }
};

TEST_F(PassScreenFixture, CommandLineScreenAfterAPass) {
  write_file(dir / "in", random_bytes(1234, 1));
  device.type("k");  // a key that must stay unread
  ASSERT_EQ(run(Road::kCommandLine, dir / "in", dir / "out").outcome, PassOutcome::kDone);

  expect_finished_pass(1, 1, 1234);
  for (int y = 1; y <= 6; ++y) expect_attr(y, 28, 80, kStartAttr);
  for (int y = 7; y <= kRows; ++y) expect_attr(y, 1, 80, kStartAttr);
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 7);
  EXPECT_EQ(con.attribute(), kStandard);
  EXPECT_EQ(device.keys_left(), 1u) << "the command line never waits for a key";
  EXPECT_EQ(read_file(dir / "out")->size(), 1234u);
}

TEST_F(PassScreenFixture, InteractivePassWritesInTheDialogWindowAndWaitsForOneKey) {
  write_file(dir / "in", random_bytes(70000, 2));
  testing::open_dialog_window(con);
  device.type("k");
  ASSERT_EQ(run(Road::kInteractive, dir / "in", dir / "out").outcome, PassOutcome::kDone);

  expect_finished_pass(21, 6, 70000);
  expect_attr(6, 48, 60, kStandard);
  expect_attr(12, 21, 60, kStandard);
  EXPECT_EQ(con.cursor_screen_x(), 21);
  EXPECT_EQ(con.cursor_screen_y(), 12);
  EXPECT_EQ(device.keys_left(), 0u);
  EXPECT_FALSE(device.keys_exhausted()) << "exactly one key awaited";
  EXPECT_EQ(con.current_window(), kDialogWindow);
}

// A sealed pass says that it derives its key, on a line of its own in the same style, and
// that line is on display before the derivation's half second begins; below it the pass's
// lines as ever. Sealing and opening alike.
TEST_F(PassScreenFixture, SealedPassShowsTheKeyDerivationOnALineOfItsOwn) {
  write_file(dir / "in", random_bytes(700, 3));
  for (const Direction direction : {Direction::kSeal, Direction::kUnencrypt}) {
    SCOPED_TRACE(direction == Direction::kSeal ? "sealing" : "opening");
    const std::string from = direction == Direction::kSeal ? "in" : "sealed";
    const std::string into = direction == Direction::kSeal ? "sealed" : "back";
    device.record_frames(true);
    con.clrscr();
    ASSERT_EQ(run_pass_on_screen(con, Road::kCommandLine,
                                 PassRequest{dir / from, dir / into, direction, "secret"})
                  .outcome,
              PassOutcome::kDone);
    const std::string lines[] = {" Opening source file",      " Deriving key from sequence",
                                 " Opening destination file", " Processing data",
                                 " Data Bytes : 700",         " .-=) Hit a Key (=-.",
                                 " +                 +"};
    for (int i = 0; i < 7; ++i) expect_status(1, 1 + i, lines[i]);
    EXPECT_EQ(con.wherey(), 8);
    // The first frame shown with the line is one on which it is the last line.
    const auto shown = std::find_if(
        device.frames().begin(), device.frames().end(),
        [](const Screen& frame) { return row_bytes(frame, 2, 1, 27).starts_with(" Deriving"); });
    ASSERT_NE(shown, device.frames().end()) << "the line was never presented";
    EXPECT_EQ(row_bytes(*shown, 3, 1, 80), std::string(80, ' '));
    device.record_frames(false);
  }
  EXPECT_EQ(read_file(dir / "back"), read_file(dir / "in"));
}

TEST_F(PassScreenFixture, EmptySourceShowsNoCountAndLeavesARowFree) {
  write_file(dir / "in", "");
  ASSERT_EQ(run(Road::kCommandLine, dir / "in", dir / "out").outcome, PassOutcome::kDone);
  expect_status(1, 4, " Data Bytes :");
  EXPECT_EQ(testing::screen_row(con, 5), std::string(80, ' '));
  expect_attr(5, 1, 80, kStartAttr);
  expect_status(1, 6, " .-=) Hit a Key (=-.");
  expect_status(1, 7, " +                 +");
  EXPECT_EQ(con.wherey(), 8);
  EXPECT_EQ(read_file(dir / "out"), std::string());
}

TEST_F(PassScreenFixture, EmptySequenceShowsTheFirstLineOnlyAndWaitsForNoKey) {
  testing::open_dialog_window(con);
  EXPECT_EQ(run(Road::kInteractive, dir / "missing", dir / "out", "").outcome,
            PassOutcome::kEmptySequence);
  expect_status(21, 6, " Opening source file");
  expect_attr(7, 21, 60, kStandard);
  EXPECT_EQ(con.cursor_screen_y(), 7);
  EXPECT_FALSE(testing::exists(dir / "out"));
  EXPECT_FALSE(device.keys_exhausted()) << "no key awaited";
}

// The count is printed once per block, each print over the one before: the line ends with
// the exact total in blue on brown, whatever the number of blocks, and the cursor below the
// closing lines as after a count printed byte by byte.
TEST_F(PassScreenFixture, CountShowsTheExactTotalWhateverTheBlocks) {
  for (Road road : {Road::kCommandLine, Road::kInteractive})
    for (size_t size : {size_t{1}, size_t{9}, size_t{10}, kClassicBlock - 1, kClassicBlock,
                        kClassicBlock + 1, 3 * kClassicBlock + 7}) {
      SCOPED_TRACE(std::to_string(size) + (road == Road::kInteractive ? " in the dialog" : ""));
      HeadlessDevice dev;
      Console c(dev);
      const int left = road == Road::kInteractive ? kDialogWindow.left : 1;
      const int top = road == Road::kInteractive ? kDialogWindow.top : 1;
      if (road == Road::kInteractive) {
        testing::open_dialog_window(c);
        dev.type("k");
      }
      write_file(dir / "in", std::string(size, 'x'));
      run_pass_on_screen(c, road, PassRequest{dir / "in", dir / "out", Direction::kEncrypt, "k"});
      std::string bar = " Data Bytes : " + std::to_string(size);
      bar.resize(27, ' ');
      EXPECT_EQ(row_bytes(c.screen(), top + 3, left, left + 26), bar);
      for (int x = left; x < left + 27; ++x) EXPECT_EQ(c.screen().at(x, top + 3).attr, kBar);
      EXPECT_EQ(row_bytes(c.screen(), top + 4, left, left + 19), " .-=) Hit a Key (=-.");
      EXPECT_EQ(c.cursor_screen_x(), left);
      EXPECT_EQ(c.cursor_screen_y(), top + 6);
    }
}

// A shorter count after a longer one would leave digits of the first behind; the pass's
// counts only grow, so every print covers the last.
TEST_F(PassScreenFixture, EachCountCoversTheOneBefore) {
  PassScreen screen(con, Road::kCommandLine);
  screen.on_processing();
  for (uint64_t bytes : {9u, 10u, 99u, 100u}) screen.on_progress(bytes);
  EXPECT_EQ(testing::screen_row(con, 2, 1, 18), " Data Bytes : 100 ");
  EXPECT_EQ(con.screen().at(17, 2).attr, kBar);
}

TEST_F(PassScreenFixture, SequenceNeverReachesTheScreen) {
  const std::string sequence = "VisibleSequence";
  write_file(dir / "in", sequence);  // the plain text is the sequence itself
  ASSERT_EQ(run(Road::kCommandLine, dir / "in", dir / "out", sequence).outcome, PassOutcome::kDone);
  for (int y = 1; y <= kRows; ++y)
    EXPECT_EQ(testing::screen_row(con, y).find("Visible"), std::string::npos);
}

}  // namespace
}  // namespace quindora
