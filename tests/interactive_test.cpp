#include "control/interactive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "console/console.h"
#include "console/headless.h"
#include "control/program.h"
#include "screens/dialog_window.h"
#include "screens/start_screen.h"
#include "support/files.h"
#include "support/named_case.h"

namespace quindora {
namespace {

using testing::PrintTo;

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// A text filled out with blanks to the dialog window's 40 columns.
std::string padded(std::string text) {
  text.resize(40, ' ');
  return text;
}

struct DialogFixture : ::testing::Test {
  HeadlessDevice device;
  Console con{device};
  Request request;

  // The dialog's window row as text, columns 1 to 40.
  std::string window_row(int row) const {
    return row_bytes(con.screen(), kDialogWindow.top + row - 1, kDialogWindow.left,
                     kDialogWindow.right);
  }
  void start_turn() {
    con.textcolor(kStandardFore);
    con.textbackground(kStandardBack);
    request.sequence.clear();
    request.source.clear();
    request.destination.clear();
  }
};

// One row of the dialog's state table: the keys typed in one turn and what the turn leaves.
struct TurnCase {
  const char* name;
  std::string keys;  // '\x1b' Escape, '\r' Enter; "\0H" an extended key with scan code H
  Verdict verdict;
  std::optional<Direction> direction;  // set by the prompt; nothing: left as it was
  bool dialog_shown;                   // the centre panel was cleared for the fields
};

class DialogTurn : public DialogFixture, public ::testing::WithParamInterface<TurnCase> {};

TEST_P(DialogTurn, LeavesItsVerdict) {
  const TurnCase& c = GetParam();
  for (size_t i = 0; i < c.keys.size(); ++i) {
    if (c.keys[i] == '\0') {
      device.key(extended_key(static_cast<unsigned char>(c.keys[++i])));
    } else {
      device.key(static_cast<unsigned char>(c.keys[i]));
    }
  }
  // Only a letter at the prompt changes the direction.
  const Direction before =
      c.direction == Direction::kUnencrypt ? Direction::kEncrypt : Direction::kUnencrypt;
  request.direction = before;
  start_turn();
  EXPECT_EQ(ask_request(request, con), c.verdict);
  EXPECT_FALSE(device.keys_exhausted()) << "the turn read more keys than it was given";
  EXPECT_EQ(device.keys_left(), 0u) << "the turn read fewer keys than it was given";
  EXPECT_EQ(request.direction, c.direction.value_or(before));
  const bool panel_text = window_row(8).find("Hit [ESC]") != std::string::npos;
  EXPECT_EQ(panel_text, !c.dialog_shown);
}

INSTANTIATE_TEST_SUITE_P(
    StateTable, DialogTurn,
    ::testing::Values(
        TurnCase{"escape at the start screen", "\x1b", Verdict::kLeave, std::nullopt, false},
        TurnCase{"escape in the empty source field", "x\x1b", Verdict::kLeave, std::nullopt, true},
        TurnCase{"escape in the source field with text", "xab\x1b", Verdict::kLeave, std::nullopt,
                 true},
        TurnCase{"escape in the destination field", "xa\rb\x1b", Verdict::kLeave, std::nullopt,
                 true},
        TurnCase{"escape in the empty sequence field", "xa\rb\r\x1b", Verdict::kLeave, std::nullopt,
                 true},
        TurnCase{"escape in the sequence field with text", "xa\rb\rpw\x1b", Verdict::kLeave,
                 std::nullopt, true},
        TurnCase{"enter on an empty source field", "x\r", Verdict::kRunEmptyPass, std::nullopt,
                 true},
        TurnCase{"enter on an empty destination field", "xa\r\r", Verdict::kRunEmptyPass,
                 std::nullopt, true},
        TurnCase{"enter on an empty sequence field", "xa\rb\r\r", Verdict::kRunEmptyPass,
                 std::nullopt, true},
        TurnCase{"e encrypts", "xa\rb\rpw\re", Verdict::kRunPass, Direction::kEncrypt, true},
        TurnCase{"E encrypts", "xa\rb\rpw\rE", Verdict::kRunPass, Direction::kEncrypt, true},
        TurnCase{"u unencrypts", "xa\rb\rpw\ru", Verdict::kRunPass, Direction::kUnencrypt, true},
        TurnCase{"U unencrypts", "xa\rb\rpw\rU", Verdict::kRunPass, Direction::kUnencrypt, true},
        TurnCase{"space goes back", "xa\rb\rpw\r ", Verdict::kBackToStart, std::nullopt, true},
        TurnCase{"enter goes back", "xa\rb\rpw\r\r", Verdict::kBackToStart, std::nullopt, true},
        TurnCase{"escape at the prompt", "xa\rb\rpw\r\x1b", Verdict::kLeave, std::nullopt, true},
        TurnCase{"an extended key at the prompt goes back", std::string("xa\rb\rpw\r\0;", 10),
                 Verdict::kBackToStart, std::nullopt, true},
        TurnCase{"S and the same sequence again seals", "xa\rb\rpw\rSpw\r", Verdict::kRunPass,
                 Direction::kSeal, true},
        TurnCase{"s and the same sequence again seals", "xa\rb\rpw\rspw\r", Verdict::kRunPass,
                 Direction::kSeal, true},
        TurnCase{"S and another sequence: the panel, a key, back", "xa\rb\rpw\rSpx\rk",
                 Verdict::kBackToStart, Direction::kSeal, true},
        TurnCase{"S and nothing typed again: the panel, a key, back", "xa\rb\rpw\rS\rk",
                 Verdict::kBackToStart, Direction::kSeal, true},
        TurnCase{"S and a longer sequence again", "xa\rb\rpw\rSpww\rk", Verdict::kBackToStart,
                 Direction::kSeal, true},
        TurnCase{"escape in the repeated sequence", "xa\rb\rpw\rSp\x1b", Verdict::kLeave,
                 Direction::kSeal, true}));

// Up is 0 and 'H' (72), Ctrl-Left 0 and 's' (115), as on the PC.
TEST_F(DialogFixture, ExtendedKeyAtStartScreenTypesItsScanCode) {
  for (const auto& [key, typed] : {std::pair{key::kUp, "H"}, std::pair{extended_key(115), "s"}}) {
    device.key(key);
    device.type("\r\r");
    start_turn();
    ask_request(request, con);
    EXPECT_EQ(request.source, typed);
    EXPECT_EQ(window_row(1).substr(0, 10), std::string("From :=> ") + typed);
    EXPECT_EQ(device.keys_left(), 0u);
  }
}

TEST_F(DialogFixture, ExtendedKeyAtPromptOpensTheNextSourceFieldAtOnce) {
  device.type("xa\rb\rpw\r");
  device.key(key::function(1));
  device.type("\x1b");  // leaves from the next turn's source field
  start_turn();
  ASSERT_EQ(ask_request(request, con), Verdict::kBackToStart);
  start_turn();
  EXPECT_EQ(ask_request(request, con), Verdict::kLeave);
  // The scan code was taken as the start key, so the field was open when Escape came.
  EXPECT_EQ(window_row(1).substr(0, 9), "From :=> ");
  EXPECT_FALSE(device.keys_exhausted());
}

TEST_F(DialogFixture, RequestAndSummaryLayout) {
  device.type("xsource.txt\rdest.q\rsecret\r");
  start_turn();
  // Stop at the prompt: the keys run out there and Escape is read.
  ask_request(request, con);
  EXPECT_EQ(window_row(1), padded("Input File : source.txt"));
  EXPECT_EQ(window_row(2), padded("Output File: dest.q"));
  EXPECT_EQ(window_row(3), padded("Quindorall Sequence length : 6"));
  EXPECT_EQ(window_row(4), padded("******"));
  EXPECT_EQ(window_row(5), " E to encrypt     [ESC] to EXIT program ");
  EXPECT_EQ(window_row(6), " U to unencrypt   Any other to go back  ");
  EXPECT_EQ(window_row(7), " S to seal (an age file)                ");
  EXPECT_EQ(window_row(8), " K to seal to keys (age recipients)     ");
  const Screen& s = con.screen();
  EXPECT_EQ(s.at(21, 6).attr, attr_of(kYellow, kGreen));
  EXPECT_EQ(s.at(34, 6).attr, attr_of(kWhite, kBlue));
  EXPECT_EQ(s.at(21, 9).attr, attr_of(kMagenta, kLightGrey));
  EXPECT_EQ(s.at(27, 9).attr, attr_of(kYellow, kGreen));
  EXPECT_EQ(s.at(21, 10).attr, attr_of(kLightCyan, kBlack));
  EXPECT_EQ(s.at(60, 11).attr, attr_of(kLightCyan, kBlack));
  EXPECT_EQ(s.at(60, 12).attr, attr_of(kLightCyan, kBlack));
  EXPECT_EQ(s.at(60, 13).attr, attr_of(kLightCyan, kBlack));
  EXPECT_EQ(s.at(21, 14).attr, attr_of(kYellow, kGreen)) << "the row below the prompt";
  // The prompt's last cell wrapped the cursor to the next row.
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 9);
  // The rest of the start screen frames the dialog.
  for (int y : {1, 5, 21, 25})
    for (int x = 1; x <= kColumns; ++x) {
      ASSERT_EQ(s.at(x, y), kStartScreenImage.at(x, y)) << x << "," << y;
    }
}

TEST_F(DialogFixture, RequestRowsBeforeTheSummary) {
  device.type("xab\rcd\rpw");
  start_turn();
  ask_request(request, con);  // keys run out in the sequence field: Escape
  EXPECT_EQ(window_row(1).substr(0, 11), "From :=> ab");
  EXPECT_EQ(window_row(2).substr(0, 11), "Into :=> cd");
  EXPECT_EQ(window_row(3).substr(0, 31), "Enter your Quindorall Sequence.");
  EXPECT_EQ(window_row(4).substr(0, 31), "You are allowed 400 characters.");
  EXPECT_EQ(window_row(5).substr(0, 31), "Hit ENTER when done with input.");
  EXPECT_EQ(window_row(6).substr(0, 3), "** ");
}

// Where the prompt lands for names and sequences of awkward lengths.
struct SummaryCase {
  size_t name_length;
  size_t sequence_length;
  int first_star_row;  // window row of the first asterisk, after any scroll
  int prompt_row;      // window row of " E to encrypt ...", after any scroll
  friend void PrintTo(const SummaryCase& c, std::ostream* os) {
    *os << "name " << c.name_length << ", sequence " << c.sequence_length;
  }
};

class SummaryLayout : public DialogFixture, public ::testing::WithParamInterface<SummaryCase> {};

TEST_P(SummaryLayout, PromptFollowsTheAsterisks) {
  const SummaryCase& c = GetParam();
  device.type("x" + std::string(c.name_length, 'n') + "\rd\r" +
              std::string(c.sequence_length, 's') + "\r");
  start_turn();
  ask_request(request, con);
  EXPECT_EQ(request.sequence.size(), c.sequence_length);
  int stars = 0;
  for (int row = 1; row <= 15; ++row)
    for (char ch : window_row(row)) stars += ch == '*';
  EXPECT_EQ(stars, static_cast<int>(c.sequence_length));
  EXPECT_EQ(window_row(c.first_star_row)[0], '*');
  EXPECT_NE(window_row(c.first_star_row - 1)[0], '*');
  EXPECT_EQ(window_row(c.prompt_row), " E to encrypt     [ESC] to EXIT program ");
  EXPECT_EQ(window_row(c.prompt_row + 1), " U to unencrypt   Any other to go back  ");
  EXPECT_EQ(window_row(c.prompt_row + 2), " S to seal (an age file)                ");
  EXPECT_EQ(window_row(c.prompt_row + 3), " K to seal to keys (age recipients)     ");
}

INSTANTIATE_TEST_SUITE_P(Lengths, SummaryLayout,
                         ::testing::Values(SummaryCase{5, 39, 4, 5}, SummaryCase{5, 40, 4, 6},
                                           SummaryCase{26, 1, 4, 5}, SummaryCase{27, 1, 5, 6},
                                           // From 280 characters on, the four prompt
                                           // lines scroll the window.
                                           SummaryCase{5, 279, 4, 11}, SummaryCase{5, 280, 3, 11},
                                           SummaryCase{5, 319, 3, 11}, SummaryCase{5, 320, 2, 11},
                                           SummaryCase{5, 360, 1, 11}, SummaryCase{5, 399, 1, 11}));

TEST_F(DialogFixture, SequenceNeverReachesTheScreen) {
  device.record_frames(true);
  // Characters that no screen of the dialog shows of its own.
  device.type("xa\rb\r@#&\x08@\rZ");
  start_turn();
  ask_request(request, con);
  for (const Screen& frame : device.frames())
    for (const Cell& cell : frame.cells) {
      ASSERT_NE(cell.ch, '@');
      ASSERT_NE(cell.ch, '#');
      ASSERT_NE(cell.ch, '&');
    }
  EXPECT_FALSE(device.frames().empty());
  EXPECT_EQ(request.sequence.view(), "@#@");
}

TEST_F(DialogFixture, MissingSourceShowsThePanelThenTheNextTurn) {
  TempDir dir;
  const std::string keys = "x" + (dir / "missing") + "\r" + (dir / "out") + "\rpw\re";
  device.type(keys);
  device.type("k");     // acknowledges the panel
  device.type("\x1b");  // the next turn's start screen
  device.record_frames(true);
  run_interactive(request, con);
  bool panel_shown = false;
  for (const Screen& frame : device.frames())
    panel_shown |= row_bytes(frame, 6, 21, 45) == " Cannot open input file. ";
  EXPECT_TRUE(panel_shown);
  EXPECT_FALSE(testing::exists(dir / "out"));
  EXPECT_FALSE(device.keys_exhausted());
  EXPECT_EQ(device.keys_left(), 0u);
}

TEST_F(DialogFixture, DialogEncryptionUnencryptsFromTheCommandLine) {
  TempDir dir;
  const std::string plain = testing::random_bytes(100000, 7);
  write_file(dir / "plain", plain);
  // "pässwörd" as typed on the console: ä and ö are CP437 0x84 and 0x94.
  device.type("x" + (dir / "plain") + "\r" + (dir / "secret") + "\rp\x84ssw\x94rd\re k\x1b");
  EXPECT_EQ(run_interactive(request, con).status, 0);
  const auto secret = read_file(dir / "secret");
  ASSERT_TRUE(secret.has_value());
  ASSERT_EQ(secret->size(), plain.size());
  EXPECT_TRUE(*secret != plain);

  HeadlessDevice cli_device;
  Console cli{cli_device};
  Request cli_request;
  std::string args[] = {"quindora", "u", dir / "secret", dir / "back", "pässwörd"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(),
                  args[3].data(), args[4].data(), nullptr};
  EXPECT_EQ(run_program(cli_request, cli, 5, argv).status, 0);
  EXPECT_TRUE(read_file(dir / "back") == plain) << "the command line did not give the file back";
}

TEST_F(DialogFixture, TypedNamesOpenTheirUtf8Files) {
  TempDir dir;
  write_file(dir / "café.txt", "hello");
  // é is CP437 0x82, the code the field stores for it.
  device.type("x" + (dir / "caf\x82.txt") + "\r" + (dir / "out") + "\rk\r \x1b");
  start_turn();
  ask_request(request, con);
  EXPECT_EQ(request.source, dir / "café.txt");
}

// S asks for the sequence once more on a cleared window, masked in the field's colours;
// another sequence gets a panel in the error panel's shape, and a key ends the turn.
TEST_F(DialogFixture, SealingAsksForTheSequenceAgainAndRefusesAnother) {
  TempDir dir;
  device.record_frames(true);
  device.type("x" + (dir / "in") + "\r" + (dir / "out") + "\rpw\rSpx");
  device.type("\r");
  device.type("k");
  start_turn();
  EXPECT_EQ(ask_request(request, con), Verdict::kBackToStart);
  EXPECT_EQ(device.keys_left(), 0u);
  EXPECT_FALSE(device.keys_exhausted());

  bool asked = false;
  for (const Screen& frame : device.frames()) {
    const auto row = [&](int r) { return row_bytes(frame, 5 + r, 21, 60); };
    if (row(1) != padded("Enter the sequence once more.") || row(2) != padded("**")) continue;
    asked = true;
    EXPECT_EQ(frame.at(21, 7).attr, attr_of(kWhite, kBlue)) << "the field's colours";
    for (int r = 3; r <= 15; ++r) EXPECT_EQ(row(r), padded("")) << "row " << r;
  }
  EXPECT_TRUE(asked) << "the repeated sequence's field was never shown";

  EXPECT_EQ(window_row(1), padded(" Cannot seal input file. "));
  EXPECT_EQ(window_row(2), padded(" The two sequences typed differ"));
  for (int x = 21; x <= 60; ++x)
    for (int y : {6, 7}) ASSERT_EQ(con.screen().at(x, y).attr, attr_of(kYellow, kRed)) << x;
  EXPECT_EQ(con.screen().at(21, 8).attr, attr_of(kYellow, kGreen));
  EXPECT_FALSE(testing::exists(dir / "out")) << "nothing was opened";
}

// Sealed and opened through the dialog, for sizes around the chunk; the count on the pass
// screen is the plaintext's. One file sealed there opens on the command line too.
TEST_F(DialogFixture, SealedFilesRoundTripThroughTheDialog) {
  TempDir dir;
  constexpr size_t kChunk = 64 * 1024;
  for (size_t size : {size_t{0}, size_t{1}, kChunk - 1, kChunk, kChunk + 1, 17 * kChunk + 17}) {
    SCOPED_TRACE(size);
    const std::string plain = testing::random_bytes(size, static_cast<uint32_t>(size) + 3);
    write_file(dir / "plain", plain);
    HeadlessDevice turns;
    Console screen{turns};
    turns.record_frames(true);
    turns.type("x" + (dir / "plain") + "\r" + (dir / "sealed") + "\rp\x84ss\rSp\x84ss\rk");
    turns.type("x" + (dir / "sealed") + "\r" + (dir / "back") + "\rp\x84ss\ruk\x1b");
    Request dialog;
    EXPECT_EQ(run_interactive(dialog, screen).status, 0);
    EXPECT_EQ(turns.keys_left(), 0u);
    const auto sealed_file = read_file(dir / "sealed");
    ASSERT_TRUE(sealed_file.has_value());
    EXPECT_EQ(sealed_file->rfind("age-encryption.org/v1\n", 0), 0u) << "an age file";
    EXPECT_GT(sealed_file->size(), size);
    EXPECT_TRUE(read_file(dir / "back") == plain);
    // The count row as each pass leaves it for its key: the plaintext's bytes, after sealing
    // and after opening; no number for an empty file. It stands a row lower than in a classic
    // pass, below the key derivation's line.
    const std::string count_line = " Data Bytes : " + std::to_string(size) + " ";
    const auto counts_shown =
        std::count_if(turns.frames().begin(), turns.frames().end(), [&](const Screen& frame) {
          return row_bytes(frame, 10, 21, 20 + static_cast<int>(count_line.size())) == count_line;
        });
    if (size > 0) {
      EXPECT_GE(counts_shown, 2);
    } else {
      EXPECT_EQ(counts_shown, 0);
    }
  }
  HeadlessDevice cli_device;
  Console cli{cli_device};
  Request cli_request;
  std::string args[] = {"quindora", "/u", dir / "sealed", dir / "cli-back", "päss"};
  char* argv[] = {args[0].data(), args[1].data(), args[2].data(),
                  args[3].data(), args[4].data(), nullptr};
  EXPECT_EQ(run_program(cli_request, cli, 5, argv).status, 0);
  EXPECT_TRUE(read_file(dir / "cli-back") == read_file(dir / "plain"));
}

// A sealed file that does not open shows its panel in the dialog window, two rows of the
// error panel's shape; the key after it starts the next turn, and nothing is written.
TEST_F(DialogFixture, WrongSequenceForASealedFileShowsItsPanel) {
  TempDir dir;
  write_file(dir / "plain", "a few words");
  device.type("x" + (dir / "plain") + "\r" + (dir / "sealed") + "\rright\rSright\rk");
  device.type("x" + (dir / "sealed") + "\r" + (dir / "back") + "\rwrong\ru");
  device.type("k\x1b");
  device.record_frames(true);
  run_interactive(request, con);
  EXPECT_EQ(device.keys_left(), 0u);
  EXPECT_FALSE(device.keys_exhausted());
  bool panel_shown = false;
  for (const Screen& frame : device.frames()) {
    if (row_bytes(frame, 6, 21, 60) != padded(" Cannot open sealed file. ")) continue;
    panel_shown = true;
    EXPECT_EQ(row_bytes(frame, 7, 21, 60), " Wrong sequence, or the file was changed");
    EXPECT_EQ(frame.at(60, 7).attr, attr_of(kYellow, kRed));
  }
  EXPECT_TRUE(panel_shown);
  EXPECT_FALSE(testing::exists(dir / "back"));
}

TEST_F(DialogFixture, LoopEndsWithTheFarewellScreen) {
  device.type("\x1b");
  EXPECT_EQ(run_interactive(request, con).status, 0);
  EXPECT_EQ(row_bytes(con.screen(), 19, 25, 55), "Did you remember your password?");
  EXPECT_EQ(con.cursor_screen_x(), 1);
  EXPECT_EQ(con.cursor_screen_y(), 24);
}

}  // namespace
}  // namespace quindora
