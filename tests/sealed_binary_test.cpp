// Sealed files through the real binary on the command line: round trips (s writes age v1,
// which Debian's age opens; the earlier format's files still open), refused files and what
// they leave, the destinations of every kind and what a signal or a failed key derivation
// leaves of them, and the sequence read from a pipe or typed on the terminal for "-".
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "cipher/age/age_stream.h"
#include "cipher/sealed/format.h"
#include "console/screen.h"
#include "control/command_line.h"
#include "support/age_files.h"
#include "support/age_tool.h"
#include "support/expected_bytes.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::exists;
using testing::kAnsiOfPc;
using testing::PtyRun;
using testing::random_bytes;
using testing::read_file;
using testing::run_quindora;
using testing::run_with_pipes;
using testing::same_settings;
using testing::TempDir;
using testing::write_file;

const std::string kBinary = QUINDORA_BINARY;
constexpr size_t kChunk = age::kChunkSize;
constexpr size_t kBatch = age::kChunksPerBatch * age::kChunkSize;

// s and S seal, whatever stands before them, like the other letters; the letter after an
// s decides.
TEST(SealedCommandLine, TheLastCharacterSealsWhenItIsAnS) {
  const std::pair<const char*, Direction> modes[] = {
      {"/s", Direction::kSeal},  {"-S", Direction::kSeal},     {"s", Direction::kSeal},
      {"/es", Direction::kSeal}, {"/se", Direction::kEncrypt}, {"/su", Direction::kUnencrypt},
      {"/s ", Direction::kCopy}, {"--seal", Direction::kCopy}};
  for (const auto& [mode, direction] : modes) EXPECT_EQ(direction_of_mode(mode), direction) << mode;
}

// What s writes, age -d opens with the same text; what u opens, it gives back.
TEST(SealedCommandLine, RoundTripsAroundTheChunkSize) {
  TempDir dir;
  for (size_t size : {size_t{0}, size_t{1}, kChunk - 1, kChunk, kChunk + 1, kBatch + 3}) {
    SCOPED_TRACE(size);
    const std::string plain = random_bytes(size, static_cast<uint32_t>(size) + 9);
    write_file(dir / "plain", plain);
    const auto sealing = run_quindora({"/s", dir / "plain", dir / "sealed", "pässwörd"});
    EXPECT_EQ(sealing.status.shell_status(), 0) << sealing.err;
    EXPECT_EQ(sealing.err, "");
    const auto sealed_file = read_file(dir / "sealed");
    ASSERT_TRUE(sealed_file.has_value());
    EXPECT_TRUE(sealed_file->starts_with("age-encryption.org/v1\n-> scrypt "));
    EXPECT_NE(sealed_file->find(" 18\n"), std::string::npos) << "work factor 18";
    const auto opening = run_quindora({"-U", dir / "sealed", dir / "back", "pässwörd"});
    EXPECT_EQ(opening.status.shell_status(), 0) << opening.err;
    EXPECT_EQ(opening.err, "");
    EXPECT_TRUE(read_file(dir / "back") == plain);
    ASSERT_TRUE(testing::age_open_file(dir / "sealed", dir / "by-age", "pässwörd"));
    EXPECT_EQ(read_file(dir / "by-age").value_or(""), plain);  // age makes no empty file
    unlink((dir / "by-age").c_str());
  }
}

// The sequence for an age file is the text as given, on every road: a line from a pipe, an
// argument, age's own prompt; uncut past the 400 characters a sequence keeps.
TEST(SealedCommandLine, TheAgePassphraseIsTheTextAsGiven) {
  TempDir dir;
  const std::string plain = random_bytes(1000, 19);
  write_file(dir / "plain", plain);
  const std::string text =
      "Gr\xc3\xbc\xc3\x9f"
      "e " +
      std::string(450, 'k');
  ASSERT_EQ(
      run_quindora({"s", dir / "plain", dir / "sealed", "-"}, text + "\n").status.shell_status(),
      0);
  EXPECT_EQ(run_quindora({"u", dir / "sealed", dir / "back", text}).status.shell_status(), 0);
  EXPECT_TRUE(read_file(dir / "back") == plain);
  EXPECT_EQ(
      run_quindora({"u", dir / "sealed", dir / "cut", text.substr(0, 405)}).status.shell_status(),
      1)
      << "the bytes after the sequence's 400 characters count too";
  ASSERT_TRUE(testing::age_open_file(dir / "sealed", dir / "by-age", text));
  EXPECT_TRUE(read_file(dir / "by-age") == plain);
}

// Files of the earlier sealed format, as version 1.0 wrote them, still open.
TEST(SealedCommandLine, EarlierSealedFilesStillOpen) {
  TempDir dir;
  const std::string data = std::string(QUINDORA_SOURCE_DIR) + "/tests/data/sealed/";
  for (const char* file : {"empty.sealed", "short.sealed", "two-chunks.sealed"}) {
    SCOPED_TRACE(file);
    // The sequence "known änswer" of the known-answer files, as UTF-8.
    const auto opened = run_quindora({"u", data + file, dir / "back", "known \xc3\xa4nswer"});
    EXPECT_EQ(opened.status.shell_status(), 0) << opened.err;
    EXPECT_TRUE(exists(dir / "back"));
    unlink((dir / "back").c_str());
  }
}

// The pass on a terminal shows the classic lines with the key derivation's among them,
// and the count is the plaintext's.
TEST(SealedCommandLine, PassScreenCountsThePlaintext) {
  TempDir dir;
  const std::string plain = random_bytes(3 * kChunk + 5, 12);
  write_file(dir / "plain", plain);
  PtyRun sealing({kBinary, "s", dir / "plain", dir / "sealed", "pw"});
  ASSERT_EQ(sealing.wait_exit(30000).shell_status(), 0);
  PtyRun opening({kBinary, "u", dir / "sealed", dir / "back", "pw"});
  ASSERT_EQ(opening.wait_exit(30000).shell_status(), 0);
  for (PtyRun* run : {&sealing, &opening}) {
    EXPECT_EQ(run->screen_text(1), " Opening source file");
    EXPECT_EQ(run->screen_text(2), " Deriving key from sequence");
    EXPECT_EQ(run->screen_text(3), " Opening destination file");
    EXPECT_EQ(run->screen_text(4), " Processing data");
    EXPECT_EQ(run->screen_text(5), " Data Bytes : " + std::to_string(plain.size()));
    EXPECT_EQ(run->screen_text(6), " .-=) Hit a Key (=-.");
    EXPECT_EQ(run->screen_text(8), ".-=)Returning to system(=-.");
    EXPECT_EQ(run->cell(15, 5).fore, kAnsiOfPc[kBlue]);
    EXPECT_EQ(run->cell(15, 5).back, kAnsiOfPc[kBrown]);
    EXPECT_EQ(run->cell(27, 2).back, kAnsiOfPc[kBrown]) << "a bar of 27 cells";
  }
  EXPECT_TRUE(read_file(dir / "back") == plain);
}

// A refused file: status 1, one line on standard error, no new file, and a destination
// that was there before is as it was.
TEST(SealedCommandLine, RefusedFilesEndWithStatusOneAndLeaveTheDestination) {
  TempDir dir;
  write_file(dir / "plain", random_bytes(2 * kChunk + 10, 13));
  ASSERT_EQ(run_quindora({"s", dir / "plain", dir / "sealed", "pw"}).status.shell_status(), 0);
  const std::string good = *read_file(dir / "sealed");
  const size_t payload = good.find("\n--- ") + 5 + 43 + 1 + age::kPayloadNonceSize;
  std::string changed = good;
  changed[payload + age::kSealedChunkSize + 7] ^= 0x20;  // inside the second chunk
  std::string changed_mac = good;
  changed_mac[good.find("\n--- ") + 7] ^= 0x01;
  std::string other_version = good;
  other_version[20] = '2';
  std::string public_key = good;
  public_key.replace(good.find("scrypt"), 6, "X25519");
  std::string costly = good;
  costly.replace(good.find(" 18\n"), 4, " 23\n");
  struct Case {
    const char* name;
    std::string bytes;
    std::string sequence;
    std::string reason;
  };
  const Case cases[] = {
      {"a wrong sequence", good, "pW", "Wrong sequence, or the file was changed"},
      {"a changed header MAC", changed_mac, "pw", "The file is damaged or cut short"},
      {"a changed byte", changed, "pw", "The file is damaged or cut short"},
      {"cut at a chunk's end", good.substr(0, payload + age::kSealedChunkSize), "pw",
       "The file is damaged or cut short"},
      {"an unknown version", other_version, "pw", "Not a sealed file of a known version"},
      {"sealed to a public key", public_key, "pw",
       "Sealed to a key, not to a sequence; give its identity file: quindora u SRC DST -i "
       "KEYFILE"},
      {"a work factor too high", costly, "pw", "Its key would cost too much to compute"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "in", c.bytes);
    const auto fresh = run_quindora({"u", dir / "in", dir / "new", c.sequence});
    EXPECT_EQ(fresh.status.shell_status(), 1);
    EXPECT_EQ(fresh.err,
              "quindora: Cannot open sealed file: " + (dir / "in") + ": " + c.reason + "\n");
    EXPECT_FALSE(exists(dir / "new"));
    write_file(dir / "kept", "what was there before");
    const auto over = run_quindora({"u", dir / "in", dir / "kept", c.sequence});
    EXPECT_EQ(over.status.shell_status(), 1);
    EXPECT_EQ(read_file(dir / "kept"), "what was there before");
  }
  // A destination with a second hard link is written where it stands: a refused header
  // leaves it untouched too.
  write_file(dir / "linked", "linked before");
  ASSERT_EQ(link((dir / "linked").c_str(), (dir / "second-name").c_str()), 0);
  write_file(dir / "in", changed_mac);
  EXPECT_EQ(run_quindora({"u", dir / "in", dir / "linked", "pw"}).status.shell_status(), 1);
  EXPECT_EQ(read_file(dir / "linked"), "linked before");
}

// A start that comes near an age or sealed file is never unencrypted as classic noise: cut
// short, garbled, behind other bytes, too far after blanks, under another label. Status 1,
// one line, and no destination.
TEST(SealedCommandLine, NearStartsAreRefusedAndNothingIsWritten) {
  TempDir dir;
  write_file(dir / "plain", random_bytes(1000, 15));
  ASSERT_EQ(run_quindora({"s", dir / "plain", dir / "sealed", "pw"}).status.shell_status(), 0);
  const std::string binary = *read_file(dir / "sealed");
  const std::string armored = testing::age_armored(binary);
  const std::string damaged = "The file is damaged or cut short";
  const std::string unknown = "Not a sealed file of a known version";
  struct Case {
    std::string name;
    std::string bytes;
    std::string reason;
  };
  std::vector<Case> cases;
  for (size_t cut = 8; cut <= binary.find('\n') + 1; ++cut)
    cases.push_back({"binary cut at " + std::to_string(cut), binary.substr(0, cut), damaged});
  for (size_t cut = 8; cut <= armored.find('\n') + 1; ++cut)
    cases.push_back({"armor cut at " + std::to_string(cut), armored.substr(0, cut), damaged});
  const std::string tail = armored.substr(age::kArmorBegin.size());
  std::string deleted = binary;
  deleted.erase(7, 1);
  std::string inserted = binary;
  inserted.insert(11, "x");
  std::string two_edits = binary;
  two_edits.erase(3, 1);
  two_edits.insert(9, "Q");
  std::string armor_deleted = armored;
  armor_deleted.erase(12, 1);
  const Case more[] = {
      {"junk before the armor", "x\n" + armored, damaged},
      {"1025 blanks before the armor", std::string(1025, '\n') + armored, damaged},
      {"another label", "-----BEGIN AGE ENCRYPTED MESSAGE-----" + tail, unknown},
      {"another label after blank lines", "\n \n-----BEGIN PGP MESSAGE-----" + tail, unknown},
      {"blanks inside the dashes", "----- BEGIN AGE ENCRYPTED FILE -----" + tail, damaged},
      {"2000 blanks after the end line", armored + std::string(2000, ' '), damaged},
      {"a byte deleted from the intro", deleted, unknown},
      {"a byte inserted into the intro", inserted, unknown},
      {"two edits of the intro", two_edits, unknown},
      {"a byte deleted from the armor's line", armor_deleted, unknown},
      {"a byte-order mark before", "\xEF\xBB\xBF" + binary, damaged},
      {"a byte-order mark before the armor", "\xEF\xBB\xBF" + armored, damaged},
      {"a quote before", "> " + binary, damaged},
      {"a quote before the armor", "> " + armored, damaged},
      {"the intro after a line", "Subject: files\n" + binary, damaged},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_file(dir / "in", c.bytes);
    const auto refused = run_quindora({"u", dir / "in", dir / "out", "pw"});
    EXPECT_EQ(refused.status.shell_status(), 1);
    EXPECT_EQ(refused.err,
              "quindora: Cannot open sealed file: " + (dir / "in") + ": " + c.reason + "\n");
    EXPECT_FALSE(exists(dir / "out"));
    unlink((dir / "out").c_str());
  }
  // A CR LF file whose last LF was lost still opens: CR is whitespace after the end line.
  const std::string crlf = testing::age_armored(binary, "\r\n");
  write_file(dir / "in", crlf.substr(0, crlf.size() - 1));
  const auto opened = run_quindora({"u", dir / "in", dir / "out", "pw"});
  EXPECT_EQ(opened.status.shell_status(), 0) << opened.err;
  EXPECT_EQ(read_file(dir / "out"), read_file(dir / "plain"));
}

// Files too short to be told apart, and starts that only share a few letters, are classic
// files: unencrypted as always, also when they begin like the intro.
TEST(SealedCommandLine, ShortFilesAndOtherStartsTakeTheClassicRoad) {
  TempDir dir;
  std::vector<std::string> files;
  for (size_t size = 1; size <= 7; ++size)
    files.push_back(std::string("age-encryption").substr(0, size));
  files.push_back("age" + random_bytes(500, 16));
  files.push_back("-----" + random_bytes(500, 17));
  files.push_back("");
  for (const std::string& file : files) {
    SCOPED_TRACE(file.substr(0, 8));
    write_file(dir / "in", file);
    const auto done = run_quindora({"u", dir / "in", dir / "out", "pw"});
    EXPECT_EQ(done.status.shell_status(), 0) << done.err;
    EXPECT_EQ(read_file(dir / "out"), testing::shifted(file, "pw", Direction::kUnencrypt));
  }
  // And e refuses a plaintext whose output `u` would refuse so.
  for (const std::string& output :
       {std::string("age-encryption"),
        "x\n" + std::string(age::kArmorBegin) + "\n" + random_bytes(40, 18),
        "\xEF\xBB\xBF"
        "age-encryption.org/v1\n" +
            random_bytes(40, 19)}) {
    SCOPED_TRACE(output.substr(0, 8));
    write_file(dir / "plain", testing::shifted(output, "pw", Direction::kUnencrypt));
    const auto refused = run_quindora({"e", dir / "plain", dir / "sealed-like", "pw"});
    EXPECT_EQ(refused.status.shell_status(), 1);
    EXPECT_FALSE(exists(dir / "sealed-like"));
    // From a pipe, where the pass may begin writing before the armor's line comes.
    const auto piped =
        run_quindora({"e", "/dev/stdin", dir / "sealed-like", "pw"}, *read_file(dir / "plain"));
    EXPECT_EQ(piped.status.shell_status(), 1);
    EXPECT_EQ(piped.err,
              "quindora: Cannot encrypt the file: /dev/stdin: Looks sealed: choose "
              "another sequence\n");
    EXPECT_FALSE(exists(dir / "sealed-like"));
  }
}

// A library that refuses a call says so in its own words, on both roads of the format: a
// configuration that loads only the base provider has no ChaCha20-Poly1305 and no HKDF.
TEST(SealedCommandLine, ALibraryRefusalIsNamedAsSuch) {
  TempDir dir;
  write_file(dir / "plain", "some text");
  ASSERT_EQ(run_quindora({"s", dir / "plain", dir / "sealed", "pw"}).status.shell_status(), 0);
  write_file(dir / "base-only.cnf",
             "openssl_conf = init\n[init]\nproviders = providers\n"
             "[providers]\nbase = base\n[base]\nactivate = 1\n");
  const std::vector<std::string> env = {"OPENSSL_CONF=" + (dir / "base-only.cnf")};
  const std::pair<std::vector<std::string>, std::string> passes[] = {
      {{"s", dir / "plain", dir / "out", "pw"}, "quindora: Cannot seal input file: "},
      {{"u", dir / "sealed", dir / "out", "pw"}, "quindora: Cannot open sealed file: "},
  };
  for (const auto& [args, start] : passes) {
    SCOPED_TRACE(args[0]);
    const auto refused = run_with_pipes(
        [&] {
          std::vector<std::string> all = {kBinary};
          all.insert(all.end(), args.begin(), args.end());
          return all;
        }(),
        "", env, 60000);
    EXPECT_EQ(refused.status.shell_status(), 1);
    EXPECT_TRUE(refused.err.starts_with(start + args[1] + ": The cryptography library refused: "))
        << refused.err;
    EXPECT_EQ(refused.err.find("Cannot allocate memory"), std::string::npos) << refused.err;
    EXPECT_GT(refused.err.size(), start.size() + args[1].size() + 36) << "the library's words";
    EXPECT_FALSE(exists(dir / "out"));
  }
}

// A work factor whose scrypt does not fit in the memory the process may use is refused
// before scrypt runs, saying how much it needs; where it fits, the file opens.
TEST(SealedCommandLine, AKeyThatDoesNotFitInMemoryIsRefusedFirst) {
  TempDir dir;
  const std::string plain = random_bytes(3000, 20);
  age::Options options;
  options.work_factor = age::kMaxWorkFactor;
  const testing::AgeOutput sealed = testing::age_seal(plain, "pw", options);
  ASSERT_EQ(sealed.result.outcome, PassOutcome::kDone) << "no memory here for work factor 22";
  write_file(dir / "in", sealed.output);
  // AddressSanitizer's shadow memory alone needs more address space than the limit leaves.
#if !defined(__SANITIZE_ADDRESS__)
  const auto refused = run_with_pipes({"/bin/sh", "-c", "ulimit -v 2000000 && exec \"$0\" \"$@\"",
                                       kBinary, "u", dir / "in", dir / "out", "pw"},
                                      "", {}, 60000);
  EXPECT_EQ(refused.status.shell_status(), 1);
  EXPECT_EQ(refused.err, "quindora: Cannot open sealed file: " + (dir / "in") +
                             ": Its key would cost too much to compute: it needs 4 GiB of "
                             "memory\n");
  EXPECT_FALSE(exists(dir / "out"));
#endif
  const auto opened = run_quindora({"u", dir / "in", dir / "out", "pw"});
  EXPECT_EQ(opened.status.shell_status(), 0) << opened.err;
  EXPECT_EQ(read_file(dir / "out"), plain);
}

// The sequence for an age file is the bytes given; a NUL, which only a pipe can give, is
// refused before any file is opened.
TEST(SealedCommandLine, ASequenceWithANulIsRefused) {
  TempDir dir;
  write_file(dir / "plain", "text");
  const auto sealing =
      run_quindora({"s", dir / "plain", dir / "sealed", "-"}, std::string("a\0b\n", 4));
  EXPECT_EQ(sealing.status.shell_status(), 1);
  EXPECT_EQ(sealing.err, "quindora: the sequence holds a zero byte, which no sequence may hold\n");
  EXPECT_FALSE(exists(dir / "sealed"));
}

// An encryption that would look sealed ends with status 1 and a line saying what to do.
TEST(SealedCommandLine, AnEncryptionThatWouldLookSealedIsRefused) {
  TempDir dir;
  write_file(dir / "plain",
             testing::shifted("age-encryption.org/v1\nmore", "pw", Direction::kUnencrypt));
  write_file(dir / "out", "kept");
  const auto refused = run_quindora({"e", dir / "plain", dir / "out", "pw"});
  EXPECT_EQ(refused.status.shell_status(), 1);
  EXPECT_EQ(refused.err, "quindora: Cannot encrypt the file: " + (dir / "plain") +
                             ": Looks sealed: choose another sequence\n");
  EXPECT_EQ(read_file(dir / "out"), "kept");
}

// "-" from a pipe: the first line is the sequence, just as if it had been the argument.
TEST(SequenceFromInput, FirstLineOfAPipeIsTheSequenceArgument) {
  TempDir dir;
  write_file(dir / "plain", random_bytes(5000, 14));
  std::string cut_inside_a_character = "a";
  for (int i = 0; i < 800; ++i) cut_inside_a_character += "é";  // 1601 bytes
  struct Case {
    const char* name;
    std::string input;
    std::string argument;
  };
  const Case cases[] = {
      {"a line", "pw\nnot this\n", "pw"},
      {"a line ended by CR LF", "pw\r\n", "pw"},
      {"no line end", "pw", "pw"},
      {"UTF-8", "pässwörd\n", "pässwörd"},
      {"a blank and a dash", "- x \n", "- x "},
      {"cut after 400 characters", std::string(450, 'k') + "\n", std::string(450, 'k')},
      {"cut in the middle of a long line", cut_inside_a_character + "\n", cut_inside_a_character},
      {"CP437 letters", "\xC3\xA9t\xC3\xA9 \xE2\x96\x91\n", "\xC3\xA9t\xC3\xA9 \xE2\x96\x91"},
      {"a character CP437 lacks", "pass\xE2\x82\xAC\n", "pass\xE2\x82\xAC"},
      {"over 1,600 bytes, then a character CP437 lacks", cut_inside_a_character + "\xE2\x82\xAC\n",
       cut_inside_a_character + "\xE2\x82\xAC"},
      {"over 1,600 bytes of ASCII", std::string(2000, 'q') + "\n", std::string(2000, 'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto piped = run_quindora({"e", dir / "plain", dir / "piped", "-"}, c.input);
    EXPECT_EQ(piped.status.shell_status(), 0) << piped.err;
    ASSERT_EQ(run_quindora({"e", dir / "plain", dir / "given", c.argument}).status.shell_status(),
              0);
    EXPECT_TRUE(read_file(dir / "piped") == read_file(dir / "given"));
  }
  // Empty input is an empty sequence, as an empty argument is.
  const auto empty = run_quindora({"e", dir / "plain", dir / "none", "-"}, "");
  EXPECT_EQ(empty.status.shell_status(),
            run_quindora({"e", dir / "plain", dir / "none", ""}).status.shell_status());
  EXPECT_FALSE(exists(dir / "none"));
}

// A zero byte cannot be part of an argument, so it is no part of a sequence: read for "-",
// it is refused before any file is opened, as a mistyped confirmation is.
TEST(SequenceFromInput, AZeroByteIsRefusedBeforeAnyFileIsOpened) {
  TempDir dir;
  write_file(dir / "kept", "what was there before");
  for (const std::string& input :
       {std::string("ab\0cdefgh\n", 10), std::string("\0secret\n", 8), std::string("pw\0", 3)}) {
    SCOPED_TRACE(::testing::PrintToString(input));
    for (const char* into : {"kept", "new"}) {
      const auto refused = run_quindora({"e", dir / "missing", dir / into, "-"}, input);
      EXPECT_EQ(refused.status.shell_status(), 1);
      EXPECT_EQ(refused.err,
                "quindora: the sequence holds a zero byte, which no sequence may hold\n");
      EXPECT_NE(refused.out.find("Quindorall Usage"), std::string::npos) << refused.out;
    }
    EXPECT_EQ(read_file(dir / "kept"), "what was there before");
    EXPECT_FALSE(exists(dir / "new"));
  }
}

// Nothing after the sequence's line is read: the rest of standard input can be the source.
TEST(SequenceFromInput, RestOfStandardInputCanBeTheSource) {
  TempDir dir;
  const std::string plain = random_bytes(3 * kChunk + 1, 15);
  const auto sealing = run_quindora({"s", "/dev/stdin", dir / "sealed", "-"}, "secret\n" + plain);
  ASSERT_EQ(sealing.status.shell_status(), 0) << sealing.err;
  const auto opening = run_quindora({"u", dir / "sealed", dir / "back", "secret"});
  ASSERT_EQ(opening.status.shell_status(), 0) << opening.err;
  EXPECT_TRUE(read_file(dir / "back") == plain);
}

std::string shifted_back(const std::string& text, const std::string& sequence) {
  return testing::shifted(text, sequence, Direction::kUnencrypt);
}

bool echo_off(const PtyRun& run) {
  return (run.terminal_settings().c_lflag & ECHO) == 0;
}

// Typed on the terminal: asked twice when sealing or encrypting, once to unencrypt, never
// echoed, and the terminal's settings as they were afterwards.
TEST(SequenceFromTerminal, AskedWithoutEchoTwiceToMakeAFile) {
  TempDir dir;
  const std::string plain = random_bytes(kChunk + 99, 16);
  write_file(dir / "plain", plain);
  for (const char* mode : {"s", "e"}) {
    SCOPED_TRACE(mode);
    PtyRun run({kBinary, mode, dir / "plain", dir / "made", "-"});
    ASSERT_TRUE(run.wait_for_text("Enter your Quindorall Sequence:")) << run.terminal().dump();
    ASSERT_TRUE(run.wait_until([&] { return echo_off(run); }));
    run.send("s3cr\xc3\xa9t\r");
    ASSERT_TRUE(run.wait_for_text("Enter the sequence once more:")) << run.terminal().dump();
    EXPECT_TRUE(echo_off(run));
    run.send("s3cr\xc3\xa9t\r");
    const auto status = run.wait_exit(30000);
    EXPECT_EQ(status.shell_status(), 0) << run.terminal().dump();
    EXPECT_FALSE(run.terminal().shows("s3cr")) << "the sequence was echoed";
    EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));

    PtyRun back({kBinary, "u", dir / "made", dir / "back", "-"});
    ASSERT_TRUE(back.wait_for_text("Enter your Quindorall Sequence:"));
    ASSERT_TRUE(back.wait_until([&] { return echo_off(back); }));
    back.send("s3cr\xc3\xa9t\r");
    EXPECT_EQ(back.wait_exit(30000).shell_status(), 0) << back.terminal().dump();
    EXPECT_FALSE(back.terminal().shows("once more")) << "asked once to unencrypt";
    EXPECT_TRUE(read_file(dir / "back") == plain);
    EXPECT_TRUE(same_settings(back.terminal_settings(), back.initial_settings()));
  }
}

TEST(SequenceFromTerminal, TwoThatDifferEndWithStatusOne) {
  TempDir dir;
  write_file(dir / "plain", "plain words");
  PtyRun run({kBinary, "S", dir / "plain", dir / "sealed", "-"});
  ASSERT_TRUE(run.wait_for_text("Enter your Quindorall Sequence:"));
  ASSERT_TRUE(run.wait_until([&] { return echo_off(run); }));
  run.send("one\r");
  ASSERT_TRUE(run.wait_for_text("Enter the sequence once more:"));
  run.send("two\r");
  EXPECT_EQ(run.wait_exit().shell_status(), 1);
  EXPECT_TRUE(run.terminal().shows("quindora: the two sequences typed differ"))
      << run.terminal().dump();
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
  EXPECT_FALSE(exists(dir / "sealed"));
}

TEST(SequenceFromTerminal, AZeroByteIsRefused) {
  TempDir dir;
  write_file(dir / "plain", "plain words");
  PtyRun run({kBinary, "u", dir / "plain", dir / "copy", "-"});
  ASSERT_TRUE(run.wait_for_text("Enter your Quindorall Sequence:"));
  ASSERT_TRUE(run.wait_until([&] { return echo_off(run); }));
  run.send(std::string("ab\0cd\r", 6));  // Ctrl-@ types a zero byte
  EXPECT_EQ(run.wait_exit().shell_status(), 1);
  EXPECT_TRUE(run.terminal().shows("quindora: the sequence holds a zero byte"))
      << run.terminal().dump();
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
  EXPECT_FALSE(exists(dir / "copy"));
}

// Ctrl-C at the prompt ends the program by its signal, and the echo is back.
TEST(SequenceFromTerminal, InterruptAtThePromptPutsTheEchoBack) {
  TempDir dir;
  write_file(dir / "plain", "plain words");
  PtyRun run({kBinary, "s", dir / "plain", dir / "sealed", "-"});
  ASSERT_TRUE(run.wait_for_text("Enter your Quindorall Sequence:"));
  ASSERT_TRUE(run.wait_until([&] { return echo_off(run); }));
  run.send("half");
  run.send("\x03");
  const auto status = run.wait_exit();
  EXPECT_FALSE(status.exited);
  EXPECT_EQ(status.signal, SIGINT);
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
  EXPECT_FALSE(exists(dir / "sealed"));
}

// Ctrl-Z at the prompt: stopped with the echo back for the shell; continued, the echo is
// off again and the sequence can be typed.
TEST(SequenceFromTerminal, StopAndContinueAtThePrompt) {
  TempDir dir;
  write_file(dir / "plain", "plain words");
  PtyRun run({kBinary, "u", dir / "plain", dir / "copy", "-"});
  ASSERT_TRUE(run.wait_for_text("Enter your Quindorall Sequence:"));
  ASSERT_TRUE(run.wait_until([&] { return echo_off(run); }));
  run.send("\x1a");
  ASSERT_TRUE(run.wait_until([&] { return run.stopped(); }));
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
  run.kill(SIGCONT);
  ASSERT_TRUE(run.wait_until([&] { return !run.stopped() && echo_off(run); }));
  run.send("pw\r");
  EXPECT_EQ(run.wait_exit().shell_status(), 0) << run.terminal().dump();
  EXPECT_TRUE(read_file(dir / "copy") == shifted_back("plain words", "pw"));
  EXPECT_TRUE(same_settings(run.terminal_settings(), run.initial_settings()));
}

// Every kind of destination gets a file age opens: a new file, a replaced one and one with
// a second link (written where it stands) take the header last, sealed while scrypt runs;
// a FIFO and standard output (a file the shell opened, a pipe) are written in order.
TEST(SealedDestination, EveryKindHoldsAFileAgeOpens) {
  TempDir dir;
  const std::string plain = random_bytes(3 * kBatch + 5, 31);
  write_file(dir / "plain", plain);
  const std::string seal = "'" + kBinary + "' s plain ";
  struct Case {
    const char* name;
    std::string script;  // run in the folder
    const char* sealed;  // the file that holds the result
  };
  const Case cases[] = {
      {"a new file", seal + "sealed pw", "sealed"},
      {"a replaced file", "echo old > sealed && " + seal + "sealed pw", "sealed"},
      {"a file with a second link", "echo old > sealed && ln sealed other && " + seal + "sealed pw",
       "other"},
      {"a FIFO", "mkfifo fifo && { cat fifo > sealed & } && " + seal + "fifo pw && wait", "sealed"},
      {"standard output into a file", seal + "/dev/stdout pw > sealed", "sealed"},
      {"standard output into a pipe", seal + "/dev/stdout pw | cat > sealed", "sealed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run =
        run_with_pipes({"/bin/sh", "-c", "cd '" + dir.path() + "' && " + c.script}, "", {}, 60000);
    ASSERT_EQ(run.status.shell_status(), 0) << run.err;
    ASSERT_TRUE(testing::age_open_file(dir / c.sealed, dir / "opened", "pw"));
    EXPECT_TRUE(read_file(dir / "opened") == plain);
    for (const char* name : {"sealed", "other", "fifo", "opened"}) unlink((dir / name).c_str());
  }
}

// SIGTERM or SIGINT while the key is derived and the payload written beside it (the new
// file has appeared): no destination is left, nor any file of the pass; a replaced one is
// as it was.
TEST(SealedDestination, ASignalWhileTheKeyIsDerivedLeavesNoFile) {
  TempDir dir;
  write_file(dir / "plain", random_bytes(64 * kBatch, 32));
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  for (const int sig : {SIGTERM, SIGINT}) {
    for (const bool replacing : {false, true}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (replacing ? ", replacing" : ", a new file"));
      if (replacing) write_file(dir / "out", "what was there before");
      const pid_t pid =
          testing::start({kBinary, "s", dir / "plain", dir / "out", "pw"}, null, null);
      std::string temporary;
      for (int wait = 0; wait < 20000 && temporary.empty(); ++wait) {
        temporary = testing::entry_starting(dir.path(), ".out.");
        if (temporary.empty()) usleep(500);
      }
      EXPECT_FALSE(temporary.empty()) << "the new file never appeared";
      kill(pid, sig);
      EXPECT_EQ(testing::wait_status(pid).shell_status(), 128 + sig);
      const std::vector<std::string> expected =
          replacing ? std::vector<std::string>{"out", "plain"} : std::vector<std::string>{"plain"};
      EXPECT_EQ(testing::entries(dir.path()), expected);
      if (replacing) {
        EXPECT_EQ(read_file(dir / "out"), "what was there before");
      }
      unlink((dir / "out").c_str());
    }
  }
  close(null);
}

// scrypt refused its memory (an address space too small for its 256 MiB; the same limit
// lets a classic pass through): the pass fails, and neither the payload sealed beside it
// nor the new file stays; a replaced file is as it was.
TEST(SealedDestination, AKeyDerivationWithoutMemoryLeavesNoPayload) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than the limit "
                  "leaves; the normal build runs this";
#endif
  TempDir dir;
  write_file(dir / "plain", random_bytes(8 * kBatch, 33));
  const std::string limited =
      "cd '" + dir.path() + "' && ulimit -v 131072 && exec taskset -c 0 '" + kBinary + "' ";
  const auto classic =
      run_with_pipes({"/bin/sh", "-c", limited + "e plain classic pw"}, "", {}, 60000);
  ASSERT_EQ(classic.status.shell_status(), 0)
      << "the limit is too small for any pass: " << classic.err;
  unlink((dir / "classic").c_str());
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing" : "a new file");
    if (replacing) write_file(dir / "out", "what was there before");
    const auto sealing =
        run_with_pipes({"/bin/sh", "-c", limited + "s plain out pw"}, "", {}, 60000);
    EXPECT_EQ(sealing.status.shell_status(), 1);
    EXPECT_NE(sealing.err.find("Cannot seal input file"), std::string::npos) << sealing.err;
    const std::vector<std::string> expected =
        replacing ? std::vector<std::string>{"out", "plain"} : std::vector<std::string>{"plain"};
    EXPECT_EQ(testing::entries(dir.path()), expected);
    if (replacing) {
      EXPECT_EQ(read_file(dir / "out"), "what was there before");
    }
  }
}

}  // namespace
}  // namespace quindora
