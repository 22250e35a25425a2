// The command-line road through the headless console: arguments, screens, exit statuses.
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "control/program.h"
#include "control/request.h"
#include "screens/usage.h"
#include "support/expected_bytes.h"
#include "support/files.h"
#include "support/image_screen.h"

namespace quindora {
namespace {

using testing::exists;
using testing::random_bytes;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// The colours in force once a pass has started: the return line is printed in them, and a usage
// screen shown after a failed pass has its blanks in them. A usage screen shown before any pass
// has its blanks in kStartAttr instead, so the two values tell the cases apart.
constexpr uint8_t kStandard = attr_of(kYellow, kGreen);
const std::string kReturnLine = ".-=)Returning to system(=-.";

// Arguments as a program receives them: writable texts that outlive the call.
class Args {
 public:
  // Fills storage_ completely before any pointer into it is taken. Each text gets its own NUL,
  // since the program reads the arguments as C strings.
  explicit Args(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
      storage_.emplace_back(a.begin(), a.end());
      storage_.back().push_back('\0');
    }
    std::transform(storage_.begin(), storage_.end(), std::back_inserter(pointers_),
                   [](std::vector<char>& s) { return s.data(); });
    // The closing null pointer that C promises at argv[argc]. argc() counts storage_, so this
    // entry is not taken for an argument.
    pointers_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(storage_.size()); }
  char** argv() { return pointers_.data(); }
  // The bytes include the terminating NUL, so a text of 16 characters gives 17 entries.
  const std::vector<char>& bytes(size_t i) const { return storage_[i]; }

 private:
  std::vector<std::vector<char>> storage_;
  std::vector<char*> pointers_;
};

// Rows 1 to 19 hold the usage image, rows 20 to 25 blanks in `rest` but for the banner.
void expect_usage(const Console& con, uint8_t rest) {
  // ASSERT_EQ leaves only this helper, at the first wrong cell, so a wrong image gives one message
  // and not one for each cell. The caller carries on.
  for (int y = 1; y <= kUsageRows; ++y)
    for (int x = 1; x <= kColumns; ++x) {
      ASSERT_EQ(con.screen().at(x, y), kUsageImage.at(x, y)) << x << "," << y;
    }
  const int banner = static_cast<int>(kUsageBanner.size());
  EXPECT_EQ(row_bytes(con.screen(), 20, 1, banner), kUsageBanner);
  for (int x = 1; x <= banner; ++x) EXPECT_EQ(con.screen().at(x, 20).attr, attr_of(kBlue, kBlack));
  // Row 20 is checked from the column after the banner, the rows below it from column 1.
  for (int y = 20; y <= kRows; ++y)
    for (int x = y == 20 ? banner + 1 : 1; x <= kColumns; ++x)
      EXPECT_EQ(con.screen().at(x, y), (Cell{' ', rest})) << x << "," << y;
  EXPECT_EQ(con.wherex(), banner + 1);
  EXPECT_EQ(con.wherey(), 20);
}

// The console, the device and the request last for the whole test, so several calls of run() in
// one test share the screen, the cursor and the keys still waiting. The device is declared before
// the console because the console is built on it.
struct CommandLine : ::testing::Test {
  HeadlessDevice device;
  Console con{device};
  Request request;
  TempDir dir;
  std::string failure;
  std::vector<std::string> notices;

  // Keeps the failure line and the notices of the latest run only. The argument copies end with
  // the call, so a test that looks at them afterwards has to build its own Args and call
  // run_program itself.
  int run(const std::vector<std::string>& args) {
    Args a(args);
    const ProgramOutcome outcome = run_program(request, con, a.argc(), a.argv());
    failure = outcome.failure;
    notices = outcome.notices;
    return outcome.status;
  }
  void expect_usage_screen(uint8_t rest) { expect_usage(con, rest); }
};

// The bytes a pass must write: plain shifted by the keystream of `sequence` (CP437).
std::string expected(const std::string& plain, const std::string& sequence, Direction direction) {
  return testing::shifted(plain, sequence, direction);
}

// The counts include the program's name, so the three cases have one, two and three real
// arguments. The third lacks nothing but the sequence.
TEST_F(CommandLine, FewerThanFourArgumentsShowTheUsageScreenOnly) {
  write_file(dir / "in", "data");
  const std::vector<std::vector<std::string>> cases = {{"quindora", "/e"},
                                                       {"quindora", "/e", dir / "in"},
                                                       {"quindora", "/e", dir / "in", dir / "out"}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args.size() - 1);
    // A new device and console for each case: the cursor, colours and unread key of the case
    // before would otherwise spoil the checks.
    HeadlessDevice dev;
    Console c(dev);
    Request req;
    Args a(args);
    dev.type("k");
    EXPECT_EQ(run_program(req, c, a.argc(), a.argv()).status, kExitUsage);
    expect_usage(c, kStartAttr);
    EXPECT_FALSE(exists(dir / "out")) << "nothing opened or created";
    EXPECT_EQ(dev.keys_left(), 1u) << "no key awaited";
  }
}

TEST_F(CommandLine, PassThenTheReturnLineInStandardColours) {
  const std::string plain = random_bytes(3000, 1);
  write_file(dir / "in", plain);
  device.type("k");
  ASSERT_EQ(run({"quindora", "/e", dir / "in", dir / "out", "pw"}), kExitDone);

  EXPECT_EQ(testing::screen_row(con, 4, 1, 18), " Data Bytes : 3000");
  // The frame of the bar takes 20 columns, and seven blanks bring the row to the 27 columns
  // compared, the width of the return line below it.
  EXPECT_EQ(testing::screen_row(con, 6, 1, 27), " +                 +" + std::string(7, ' '));
  EXPECT_EQ(testing::screen_row(con, 7, 1, 27), kReturnLine);
  for (int x = 1; x <= 27; ++x) EXPECT_EQ(con.screen().at(x, 7).attr, kStandard) << x;
  // Only the 27 cells of the text take the standard colours. The rest of the row must keep the
  // start attribute.
  for (int x = 28; x <= kColumns; ++x) EXPECT_EQ(con.screen().at(x, 7).attr, kStartAttr) << x;
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 8);
  EXPECT_EQ(device.keys_left(), 1u) << "the command line never waits";
  EXPECT_TRUE(failure.empty());
  // Compared inside EXPECT_TRUE, so that a failure does not print thousands of random bytes.
  EXPECT_TRUE(read_file(dir / "out") == expected(plain, "pw", Direction::kEncrypt));
}

TEST_F(CommandLine, OnlyTheLastCharacterOfTheModeCounts) {
  struct Mode {
    std::string arg;
    Direction direction;
  };
  constexpr Direction kE = Direction::kEncrypt, kU = Direction::kUnencrypt, kC = Direction::kCopy;
  // "/ue" and "/eu" hold both letters, and the last one decides: the first encrypts, the second
  // unencrypts. The four modes that end in neither letter are at most two characters long and make
  // a copy.
  const std::vector<Mode> modes = {{"/e", kE}, {"-e", kE}, {"e", kE}, {"E", kE},   {"/ue", kE},
                                   {"/u", kU}, {"-U", kU}, {"u", kU}, {"/eu", kU}, {"/x", kC},
                                   {"/", kC},  {"", kC},   {"-", kC}};
  const std::string plain = random_bytes(1000, 2);
  write_file(dir / "in", plain);
  for (const Mode& m : modes) {
    SCOPED_TRACE("mode '" + m.arg + "'");
    ASSERT_EQ(run({"quindora", m.arg, dir / "in", dir / "out", "sequence"}), kExitDone);
    EXPECT_TRUE(read_file(dir / "out") == expected(plain, "sequence", m.direction));
    EXPECT_EQ(request.direction, m.direction);
    // A copy still succeeds, but says that the data went out unencrypted.
    const std::vector<std::string> warned = {
        "quindora: " + (dir / "out") +
        ": an unencrypted copy of the source: the mode names no direction"};
    EXPECT_EQ(notices, m.direction == kC ? warned : std::vector<std::string>{});
    EXPECT_EQ(failure, "");
  }
}

// A longer word whose last letter names no direction was meant as one: refused on the
// usage screen with its line, before a file is opened.
TEST_F(CommandLine, ModeWordsShowTheUsageScreenAndNameTheLetters) {
  write_file(dir / "in", "data");
  // The last characters are "l", "t" and a blank. The blank shows that the argument is not
  // trimmed: "/e " does not count as "/e".
  for (const char* mode : {"seal", "--encrypt", "/e "}) {
    SCOPED_TRACE(mode);
    HeadlessDevice dev;
    Console c(dev);
    Args a({"quindora", mode, dir / "in", dir / "out", "pw"});
    const ProgramOutcome outcome = run_program(request, c, a.argc(), a.argv());
    EXPECT_EQ(outcome.status, kExitUsage);
    // The blanks are in kStartAttr because the refusal comes before a pass has set the standard
    // colours.
    expect_usage(c, kStartAttr);
    EXPECT_NE(outcome.failure.find(std::string("quindora: ") + mode + ": no such mode"),
              std::string::npos);
    EXPECT_FALSE(exists(dir / "out"));
  }
}

TEST_F(CommandLine, ArgumentsAfterTheFourthAreIgnored) {
  const std::string plain = random_bytes(500, 3);
  write_file(dir / "in", plain);
  // The trailing "/u" would turn the direction round if it were read, and the extra name would
  // appear as a file if it were opened for writing.
  ASSERT_EQ(run({"quindora", "/e", dir / "in", dir / "out", "pw", dir / "other", "/u"}), kExitDone);
  EXPECT_TRUE(read_file(dir / "out") == expected(plain, "pw", Direction::kEncrypt));
  EXPECT_FALSE(exists(dir / "other"));
}

TEST_F(CommandLine, FailedPassEndsOnTheUsageScreenWithItsLineForStandardError) {
  device.type("k");
  // Only the source is missing. That no destination exists afterwards shows that it is not created
  // ahead of a source that cannot be opened.
  EXPECT_EQ(run({"quindora", "/e", dir / "notes.txt", dir / "out", "pw"}), kExitFailed);
  expect_usage_screen(kStandard);
  EXPECT_EQ(failure, "quindora: Cannot open input file: " + (dir / "notes.txt") +
                         ": No such file or directory");
  EXPECT_FALSE(exists(dir / "out"));
  EXPECT_EQ(device.keys_left(), 1u);
}

// `quindora /e f f.q "$PW" && rm f` with PW unset must not remove f: the screen stays
// as it is, but the status says that nothing was written, and so does one line.
TEST_F(CommandLine, EmptySequenceOpensNothingAndFails) {
  // The source does not exist, so trying to open it would give the "Cannot open input file" line.
  // Getting the line on the empty sequence instead shows that the check comes first, for a copy as
  // well.
  for (const char* mode : {"/e", "/x"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(run({"quindora", mode, dir / "missing", dir / "out", ""}), kExitFailed);
    EXPECT_EQ(testing::screen_row(con, 1, 1, 20), " Opening source file");
    EXPECT_EQ(testing::screen_row(con, 2, 1, 27), kReturnLine);
    EXPECT_EQ(con.wherey(), 3);
    EXPECT_EQ(failure, "quindora: nothing was written: the sequence is empty");
    EXPECT_EQ(notices, std::vector<std::string>{}) << "no copy was made either";
    EXPECT_FALSE(exists(dir / "out"));
    // Puts the cursor back at the top, since the next mode is checked on rows 1 to 3 of the same
    // screen.
    con.clrscr();
  }
}

TEST_F(CommandLine, SequenceArgumentIsWipedInPlace) {
  write_file(dir / "in", "data");
  Args a({"quindora", "/e", dir / "in", dir / "out", "hunter2-sequence"});
  // Called directly and not through run(), whose copies of the arguments are gone when it returns.
  ASSERT_EQ(run_program(request, con, a.argc(), a.argv()).status, kExitDone);
  EXPECT_EQ(a.bytes(4), std::vector<char>(17, '\0')) << "every byte of the argument zeroed";
  EXPECT_STREQ(a.argv()[3], (dir / "out").c_str()) << "the other arguments stay";
  // An empty sequence alone proves little, because clearing a container does not overwrite its
  // bytes. The next check therefore goes by capacity and not by size.
  EXPECT_TRUE(request.sequence.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.sequence.data()),
                        request.sequence.capacity()),
            std::string(request.sequence.capacity(), '\0'))
      << "nor kept after the pass";
  // The output still matches the full sequence, so the wipe did not come before the sequence was
  // taken over.
  EXPECT_EQ(read_file(dir / "out"), expected("data", "hunter2-sequence", Direction::kEncrypt));
}

TEST_F(CommandLine, LongFileNamesAreTakenWhole) {
  std::string deep = dir.path();
  // Each turn adds 24 characters and creates that one level, because create_directory needs the
  // parent to exist. No single name is long; only the path as a whole is.
  while (deep.size() < 150) {
    deep += "/folder-with-a-long-name";
    ASSERT_TRUE(std::filesystem::create_directory(deep));
  }
  write_file(deep + "/in", "data");
  // The mode "x" names no direction, so the pass copies and the result can be compared with the
  // plain text itself.
  ASSERT_EQ(run({"quindora", "x", deep + "/in", deep + "/out", "pw"}), kExitDone);
  EXPECT_EQ(read_file(deep + "/out"), "data");
}

TEST_F(CommandLine, UnicodeSequenceMakesTheKeystreamOfItsConsoleCharacters) {
  const std::string plain = random_bytes(2000, 4);
  write_file(dir / "in", plain);
  // The argument is UTF-8, ten bytes for eight characters. C3 A4 becomes the single CP437 byte 84
  // and C3 B6 becomes 94, so a keystream made from the raw bytes would differ.
  ASSERT_EQ(run({"quindora", "/e", dir / "in", dir / "out", "p\xC3\xA4ssw\xC3\xB6rd"}), kExitDone);
  EXPECT_TRUE(read_file(dir / "out") == expected(plain, "p\x84ssw\x94rd", Direction::kEncrypt));
  // The way back with the same argument must restore the text.
  ASSERT_EQ(run({"quindora", "/u", dir / "out", dir / "back", "p\xC3\xA4ssw\xC3\xB6rd"}),
            kExitDone);
  EXPECT_TRUE(read_file(dir / "back") == plain);
}

}  // namespace
}  // namespace quindora
