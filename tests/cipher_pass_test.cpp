#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "cipher/keystream.h"
#include "cipher/pass.h"
#include "cipher_fixtures.h"
#include "console/console.h"
#include "console/headless.h"
#include "control/incomplete_output.h"
#include "control/state.h"
#include "screens/dialog_window.h"

namespace quindora {
namespace {

using testing::exists;
using testing::random_bytes;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr uint8_t kBar = attr_of(kBlue, kBrown);
constexpr uint8_t kStandard = attr_of(kYellow, kGreen);

struct PassFixture : ::testing::Test {
  HeadlessDevice device;
  Console con{device};
  State state;
  TempDir dir;

  void request(const std::string& in, const std::string& out, const std::string& sequence,
               int encrypt = 1, int unencrypt = 0) {
    testing::fill_request(state, in, out, sequence, encrypt, unencrypt);
  }

  // The dialog window of the interactive mode over a screen in the standard colours.
  void dialog_window() {
    con.textcolor(kYellow);
    con.textbackground(kGreen);
    con.clrscr();
    con.window(kDialogWindow);
  }

  std::string row(int y, int from = 1, int to = kColumns) {
    return row_bytes(con.screen(), y, from, to);
  }
  void expect_attr(int y, int from, int to, uint8_t attr) {
    for (int x = from; x <= to; ++x)
      EXPECT_EQ(con.screen().at(x, y).attr, attr) << "column " << x << ", row " << y;
  }
  // One status line at screen column `left`: the text, blanks to 27 cells, blue on brown.
  void expect_status(int left, int y, const std::string& text) {
    std::string bar = text;
    bar.resize(27, ' ');
    EXPECT_EQ(row(y, left, left + 26), bar) << "row " << y;
    expect_attr(y, left, left + 26, kBar);
  }
};

TEST_F(PassFixture, CommandLineScreenAfterAPass) {
  write_file(dir / "in", random_bytes(1234, 1));
  request(dir / "in", dir / "out", "secret");
  device.type("k");  // a key that must stay unread
  ASSERT_EQ(Quindorall(state, con, 1), 0);

  expect_status(1, 1, " Opening source file");
  expect_status(1, 2, " Opening destination file");
  expect_status(1, 3, " Processing data");
  expect_status(1, 4, " Data Bytes : 1234");
  expect_status(1, 5, " .-=) Hit a Key (=-.");
  expect_status(1, 6, " +                 +");
  for (int y = 1; y <= 6; ++y) expect_attr(y, 28, 80, kStartAttr);
  for (int y = 7; y <= kRows; ++y) expect_attr(y, 1, 80, kStartAttr);
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 7);
  EXPECT_EQ(con.attribute(), kStandard);
  EXPECT_EQ(device.keys_left(), 1u) << "the command line never waits for a key";
  EXPECT_EQ(read_file(dir / "out")->size(), 1234u);
  EXPECT_TRUE(state.failure.empty());
}

TEST_F(PassFixture, InteractivePassWritesInTheDialogWindowAndWaitsForOneKey) {
  write_file(dir / "in", random_bytes(70000, 2));
  request(dir / "in", dir / "out", "secret");
  dialog_window();
  device.type("k");
  ASSERT_EQ(Quindorall(state, con, 0), 0);

  expect_status(21, 6, " Opening source file");
  expect_status(21, 7, " Opening destination file");
  expect_status(21, 8, " Processing data");
  expect_status(21, 9, " Data Bytes : 70000");
  expect_status(21, 10, " .-=) Hit a Key (=-.");
  expect_status(21, 11, " +                 +");
  expect_attr(6, 48, 60, kStandard);
  expect_attr(12, 21, 60, kStandard);
  EXPECT_EQ(con.cursor_screen_x(), 21);
  EXPECT_EQ(con.cursor_screen_y(), 12);
  EXPECT_EQ(device.keys_left(), 0u);
  EXPECT_FALSE(device.keys_exhausted()) << "exactly one key awaited";
  EXPECT_EQ(con.current_window(), kDialogWindow);
  EXPECT_EQ(state.doit, 0) << "a pass that ran leaves doit alone";
}

TEST_F(PassFixture, EmptySourceShowsNoCountAndLeavesARowFree) {
  write_file(dir / "in", "");
  request(dir / "in", dir / "out", "secret");
  ASSERT_EQ(Quindorall(state, con, 1), 0);
  expect_status(1, 4, " Data Bytes :");
  EXPECT_EQ(row(5), std::string(80, ' '));
  expect_attr(5, 1, 80, kStartAttr);
  expect_status(1, 6, " .-=) Hit a Key (=-.");
  expect_status(1, 7, " +                 +");
  EXPECT_EQ(con.wherey(), 8);
  EXPECT_EQ(read_file(dir / "out"), std::string());
}

TEST_F(PassFixture, EmptySequenceOpensAndCreatesNothing) {
  request(dir / "missing", dir / "out", "");
  dialog_window();
  state.doit = 0;
  EXPECT_EQ(Quindorall(state, con, 0), 0);
  expect_status(21, 6, " Opening source file");
  expect_attr(7, 21, 60, kStandard);
  EXPECT_EQ(con.cursor_screen_y(), 7);
  EXPECT_FALSE(exists(dir / "out"));
  EXPECT_FALSE(device.keys_exhausted()) << "no key awaited";
  EXPECT_EQ(state.doit, 0);
}

// What a byte-at-a-time pass would leave on the screen: the count placed and printed after
// every byte. The block-wise pass must leave exactly the same cells and cursor.
Screen bytewise_screen(int arg, size_t size, int& cursor_x, int& cursor_y) {
  HeadlessDevice device;
  Console con(device);
  if (arg == 0) {
    con.textcolor(kYellow);
    con.textbackground(kGreen);
    con.clrscr();
    con.window(kDialogWindow);
  }
  con.clrscr();
  progress(con, " Opening source file");
  progress(con, " Opening destination file");
  progress(con, " Processing data");
  const int x = con.wherex() + 14;
  const int y = con.wherey();
  progress(con, " Data Bytes :");
  con.textbackground(kBrown);
  con.textcolor(kBlue);
  for (size_t count = 1; count <= size; ++count) {
    con.gotoxy(x, y);
    con.cprintf("%.0f", static_cast<double>(count));
  }
  con.cputs("\r\n");
  progress(con, " .-=) Hit a Key (=-.");
  progress(con, " +                 +");
  cursor_x = con.cursor_screen_x();
  cursor_y = con.cursor_screen_y();
  return con.screen();
}

TEST_F(PassFixture, ScreenIsTheOneAByteByBytePassLeaves) {
  for (int arg : {1, 0})
    for (size_t size : {size_t{0}, size_t{1}, size_t{9}, size_t{10}, kPassBlock - 1, kPassBlock,
                        kPassBlock + 1}) {
      HeadlessDevice dev;
      Console c(dev);
      if (arg == 0) {
        c.textcolor(kYellow);
        c.textbackground(kGreen);
        c.clrscr();
        c.window(kDialogWindow);
      }
      write_file(dir / "in", std::string(size, 'x'));
      request(dir / "in", dir / "out", "seq");
      ASSERT_EQ(Quindorall(state, c, arg), 0);
      int x = 0, y = 0;
      const Screen expected = bytewise_screen(arg, size, x, y);
      EXPECT_TRUE(c.screen() == expected) << "arg " << arg << ", size " << size;
      EXPECT_EQ(c.cursor_screen_x(), x) << "arg " << arg << ", size " << size;
      EXPECT_EQ(c.cursor_screen_y(), y) << "arg " << arg << ", size " << size;
    }
}

// Encrypting, then unencrypting with the same sequence gives the file back, for lengths
// around the sequence limit and past one block.
TEST_F(PassFixture, RoundTripsThroughFiles) {
  for (size_t length : {size_t{1}, size_t{7}, size_t{399}, size_t{400}}) {
    const std::string sequence = random_bytes(length, static_cast<uint32_t>(length));
    for (size_t size : {size_t{0}, size_t{1}, size_t{399}, size_t{400}, size_t{401},
                        size_t{3 * 1024 * 1024 + 17}}) {
      const std::string plain = random_bytes(size, static_cast<uint32_t>(size + length));
      write_file(dir / "plain", plain);
      request(dir / "plain", dir / "scrambled", sequence, 1, 0);
      ASSERT_EQ(Quindorall(state, con, 1), 0);
      const auto scrambled = read_file(dir / "scrambled");
      ASSERT_EQ(scrambled->size(), size) << "no header, no marker";
      if (size > 0) {
        EXPECT_NE(*scrambled, plain);
      }
      request(dir / "scrambled", dir / "back", sequence, 0, 1);
      ASSERT_EQ(Quindorall(state, con, 1), 0);
      EXPECT_TRUE(read_file(dir / "back") == plain) << "sequence " << length << ", size " << size;
    }
  }
}

// Byte i of the file moves by entry i modulo the sequence length, also where the reads
// split the file: sizes around the block and sequence lengths that do not divide it.
TEST_F(PassFixture, EveryByteMovesByItsKeystreamEntryAcrossBlocks) {
  for (size_t length : {size_t{3}, size_t{7}, size_t{400}}) {
    const std::string sequence = random_bytes(length, static_cast<uint32_t>(length) * 31);
    const Keystream key = derive_keystream(sequence);
    for (size_t size : {kPassBlock - 1, kPassBlock, kPassBlock + 1, 2 * kPassBlock + 4095}) {
      const std::string plain = random_bytes(size, static_cast<uint32_t>(size));
      write_file(dir / "plain", plain);
      request(dir / "plain", dir / "out", sequence);
      ASSERT_EQ(Quindorall(state, con, 1), 0);
      const std::string out = *read_file(dir / "out");
      ASSERT_EQ(out.size(), size);
      size_t wrong = 0;
      for (size_t i = 0; i < size; ++i)
        if (static_cast<uint8_t>(out[i]) !=
            static_cast<uint8_t>(static_cast<uint8_t>(plain[i]) + key.brace[i % length]))
          ++wrong;
      EXPECT_EQ(wrong, 0u) << "sequence " << length << ", size " << size;
    }
  }
}

TEST_F(PassFixture, NeitherModeCopiesAndAnExistingDestinationIsReplaced) {
  const std::string plain = random_bytes(5000, 4);
  write_file(dir / "in", plain);
  write_file(dir / "out", std::string(9000, 'o'));
  request(dir / "in", dir / "out", "anything", 0, 0);
  ASSERT_EQ(Quindorall(state, con, 1), 0);
  EXPECT_TRUE(read_file(dir / "out") == plain) << "the old, longer contents are gone";
}

TEST_F(PassFixture, NewDestinationGetsTheModeOfTheUmask) {
  write_file(dir / "in", "data");
  for (mode_t mask : {mode_t{022}, mode_t{077}}) {
    const mode_t old = umask(mask);
    request(dir / "in", dir / ("out" + std::to_string(mask)), "k");
    const int result = Quindorall(state, con, 1);
    umask(old);
    ASSERT_EQ(result, 0);
    struct stat st {};
    ASSERT_EQ(stat((dir / ("out" + std::to_string(mask))).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  }
}

// Names are passed whole: a path far longer than 80 characters names its own file.
TEST_F(PassFixture, LongNamesAreNotCut) {
  std::string deep = dir.path();
  while (deep.size() < 200) {
    deep += "/a-rather-long-folder-name";
    ASSERT_EQ(mkdir(deep.c_str(), 0755), 0);
  }
  const std::string in = deep + "/source-file-with-a-long-name.txt";
  const std::string out = deep + "/destination-file-with-a-long-name.q";
  write_file(in, "some text");
  request(in, out, "k", 0, 0);
  ASSERT_EQ(Quindorall(state, con, 1), 0);
  EXPECT_EQ(read_file(out), "some text");
}

TEST_F(PassFixture, SequenceNeverReachesTheScreen) {
  const std::string sequence = "VisibleSequence";
  write_file(dir / "in", sequence);  // the plain text is the sequence itself
  request(dir / "in", dir / "out", sequence);
  ASSERT_EQ(Quindorall(state, con, 1), 0);
  for (int y = 1; y <= kRows; ++y) EXPECT_EQ(row(y).find("Visible"), std::string::npos);
}

TEST_F(PassFixture, FinishedDestinationIsNoLongerMarkedIncomplete) {
  write_file(dir / "in", "data");
  request(dir / "in", dir / "out", "k");
  ASSERT_EQ(Quindorall(state, con, 1), 0);
  incomplete_output::remove_now();  // what a signal arriving now would do
  EXPECT_TRUE(exists(dir / "out"));
}

}  // namespace
}  // namespace quindora
