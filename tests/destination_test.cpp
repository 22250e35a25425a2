// What becomes of the destination: the real binary writes a new file beside it and renames
// it over the old one only when the pass succeeded. Faults are made for real (a preloaded
// library that fails reads or writes part-way), with links, folders that take no new file,
// passes running at once, standard output and terminals as destinations.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cipher/classic_engine.h"
#include "cipher/file_pass.h"
#include "support/child.h"
#include "support/expected_bytes.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::as_nobody;
using testing::encrypted;
using testing::entries;
using testing::random_bytes;
using testing::read_file;
using testing::run_with_pipes;
using testing::start;
using testing::TempDir;
using testing::wait_code;
using testing::write_file;

const std::string kBinary = QUINDORA_BINARY;
const std::string kOld = "valuable contents that were there before the pass";
// The fault after 614400 bytes falls inside this 1048576-byte source. With a classic block of
// 262144 bytes, that is 90112 bytes into the third block, so a faulted pass has had data to work
// on and still cannot finish.
constexpr size_t kSourceSize = 1 << 20;
constexpr int kFailsAfter = 600 * 1024;  // bytes read or written before the fault

// The environment that preloads the fault library.
std::vector<std::string> faults(const std::string& variable, long long after) {
  // AddressSanitizer refuses to start when another library is loaded ahead of its runtime, which
  // is what a preload does; the last variable switches that check off. A build without the
  // sanitizer ignores it.
  return {std::string("LD_PRELOAD=") + QUINDORA_FILE_FAULTS, variable + "=" + std::to_string(after),
          "ASAN_OPTIONS=verify_asan_link_order=0"};
}
std::vector<std::string> read_fails() {
  return faults("QUINDORA_READ_FAILS_AFTER", kFailsAfter);
}
std::vector<std::string> write_fails() {
  return faults("QUINDORA_WRITE_FAILS_AFTER", kFailsAfter);
}

// Uses lstat, so a symbolic link gives its own inode and not its target's. A failed lstat gives 0,
// so equal results mean one shared file only when the paths exist; the cases that compare inodes
// also read or list the files.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The test compares standard error as a whole, so the text here has to match to the last byte,
// newline included. The name may hold the "@" placeholder.
std::string incomplete(const std::string& name) {
  return "quindora: " + name + ": left incomplete: it was written in place and cannot be removed\n";
}

// One row of the table below. make runs before the pass and after runs once its status and
// messages have been compared, both on the same temporary folder, which already holds the source
// "in" when make is called.
struct ReplacementCase {
  const char* name;
  // Makes the fixture in the folder; returns the destination's name.
  std::function<std::string(const TempDir&)> make;
  std::vector<std::string> env;  // the fault, if any
  // Root may write into a folder whatever its mode, so the locked-folder rows have to run as
  // another user to meet the refusal.
  bool unprivileged;             // run as user nobody (when root)
  int status;
  std::string err;  // after "@" is replaced by the folder
  // Checks the folder afterwards.
  std::function<void(const TempDir&, const std::string& plain)> after;
};

// The rows pair a kind of destination with a fault or none. Rows that can be replaced by rename
// expect the old state back after a fault; the hard-link and locked-folder rows are written in
// place, so a fault there leaves a partial result and a second message.
std::vector<ReplacementCase> replacement_cases() {
  using Names = std::vector<std::string>;
  const std::string failed_read = "quindora: Cannot read input file: @/in: Input/output error\n";
  // The message names the destination the user gave, although the failing write goes to the new
  // file beside it.
  const std::string failed_write =
      "quindora: Cannot write output file: @/out: No space left on device\n";
  return {
      {"read error part-way: the old file stays",
       [](const TempDir& d) {
         write_file(d / "out", kOld);
         return d / "out";
       },
       read_fails(), false, 1, failed_read,
       [](const TempDir& d, const std::string&) {
         EXPECT_EQ(read_file(d / "out"), kOld);
         // The listing is compared whole, so a leftover temporary file would show up as an extra
         // name whatever it is called.
         EXPECT_EQ(entries(d.path()), (Names{"in", "out"})) << "the new file is gone";
       }},
      {"full disk part-way: the old file stays",
       [](const TempDir& d) {
         write_file(d / "out", kOld);
         return d / "out";
       },
       write_fails(), false, 1, failed_write,
       [](const TempDir& d, const std::string&) {
         EXPECT_EQ(read_file(d / "out"), kOld);
         EXPECT_EQ(entries(d.path()), (Names{"in", "out"}));
       }},
      {"read error part-way: a new destination stays absent",
       [](const TempDir& d) { return d / "out"; }, read_fails(), false, 1, failed_read,
       [](const TempDir& d, const std::string&) { EXPECT_EQ(entries(d.path()), Names{"in"}); }},
      {"read error part-way: a symbolic link and its target in another folder stay",
       [](const TempDir& d) {
         mkdir((d / "elsewhere").c_str(), 0755);
         write_file(d / "elsewhere/target", kOld);
         // The link is absolute and leads into another folder. A temporary file could be left
         // beside the link or beside the target, so the checks list both folders.
         symlink((d / "elsewhere/target").c_str(), (d / "out").c_str());
         return d / "out";
       },
       read_fails(), false, 1, failed_read,
       [](const TempDir& d, const std::string&) {
         EXPECT_EQ(read_file(d / "elsewhere/target"), kOld);
         EXPECT_EQ(entries(d / "elsewhere"), Names{"target"});
         EXPECT_EQ(entries(d.path()), (Names{"elsewhere", "in", "out"}));
       }},
      {"a symbolic link: its target is replaced, the link stays a link",
       [](const TempDir& d) {
         mkdir((d / "elsewhere").c_str(), 0755);
         write_file(d / "elsewhere/target", kOld);
         // A relative link is resolved from the folder that holds it, not from the working
         // directory. The pass has to do the same to find the target.
         symlink("elsewhere/target", (d / "out").c_str());
         return d / "out";
       },
       {},
       false,
       0,
       "",
       [](const TempDir& d, const std::string& plain) {
         // Compared inside EXPECT_TRUE and not with EXPECT_EQ, so a mismatch does not print a
         // megabyte of binary data.
         EXPECT_TRUE(read_file(d / "elsewhere/target") == encrypted(plain));
         struct stat st {};
         // lstat looks at the link itself; stat would follow it and report a regular file even if
         // the link was still there.
         EXPECT_TRUE(lstat((d / "out").c_str(), &st) == 0 && S_ISLNK(st.st_mode));
         EXPECT_EQ(entries(d / "elsewhere"), Names{"target"});
       }},
      {"a dangling symbolic link: its target is created",
       [](const TempDir& d) {
         mkdir((d / "elsewhere").c_str(), 0755);
         // The target is never created here, so the link points at nothing and the pass has to
         // create the file at the far end.
         symlink((d / "elsewhere/target").c_str(), (d / "out").c_str());
         return d / "out";
       },
       {},
       false,
       0,
       "",
       [](const TempDir& d, const std::string& plain) {
         EXPECT_TRUE(read_file(d / "elsewhere/target") == encrypted(plain));
         EXPECT_EQ(entries(d / "elsewhere"), Names{"target"});
       }},
      {"two hard links: written in place, both kept, and the loss said",
       [](const TempDir& d) { return testing::hard_linked_file(d, kOld); }, read_fails(), false, 1,
       failed_read + incomplete("@/out"),
       [](const TempDir& d, const std::string& plain) {
         // A rename would give "out" a new inode and leave "other" with the old contents, so equal
         // inodes show that the file was written in place.
         EXPECT_EQ(inode_of(d / "out"), inode_of(d / "other")) << "still one file";
         // Read through the other name, to show that the partial data reached both. A missing file
         // becomes an empty string and fails the size check instead of ending the test.
         const std::string left = read_file(d / "other").value_or("");
         EXPECT_GT(left.size(), 0u);
         EXPECT_LT(left.size(), plain.size());
         // What is left must be an exact prefix of the full ciphertext: the old contents are gone,
         // and nothing but properly encrypted data took their place.
         EXPECT_TRUE(left == encrypted(plain).substr(0, left.size()));
         EXPECT_EQ(entries(d.path()), (Names{"in", "other", "out"}));
       }},
      {"two hard links: a pass that succeeds writes both",
       [](const TempDir& d) { return testing::hard_linked_file(d, kOld); },
       {},
       false,
       0,
       "",
       [](const TempDir& d, const std::string& plain) {
         EXPECT_TRUE(read_file(d / "other") == encrypted(plain));
         EXPECT_EQ(inode_of(d / "out"), inode_of(d / "other"));
       }},
      {"folder that takes no new file, file writable: written in place, the loss said",
       [](const TempDir& d) { return testing::file_in_locked_folder(d, kOld); }, read_fails(), true,
       1, failed_read + incomplete("@/locked/out"),
       [](const TempDir& d, const std::string& plain) {
         const std::string left = read_file(d / "locked/out").value_or("");
         EXPECT_GT(left.size(), 0u);
         EXPECT_TRUE(left == encrypted(plain).substr(0, left.size()));
         EXPECT_EQ(entries(d / "locked"), Names{"out"});
       }},
      {"folder that takes no new file, file writable: a pass that succeeds",
       [](const TempDir& d) { return testing::file_in_locked_folder(d, kOld); },
       {},
       true,
       0,
       "",
       [](const TempDir& d, const std::string& plain) {
         EXPECT_TRUE(read_file(d / "locked/out") == encrypted(plain));
       }},
  };
}

TEST(SafeReplacement, TheDestinationIsAsItWasUntilThePassSucceeded) {
  const std::string plain = random_bytes(kSourceSize, 12);
  for (const ReplacementCase& c : replacement_cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "in", plain);
    // The rows that run as nobody must be able to read the source, whatever umask the test was
    // started with.
    chmod((dir / "in").c_str(), 0644);
    const std::string out = c.make(dir);
    // as_nobody gives the leading words of a command line that switches user; the binary and its
    // arguments follow them. Otherwise the command starts with the binary itself.
    std::vector<std::string> args = c.unprivileged ? as_nobody() : std::vector<std::string>{};
    args.insert(args.end(), {kBinary, "/e", dir / "in", out, "pw"});
    const auto result = run_with_pipes(args, "", c.env);
    ASSERT_TRUE(result.status.exited) << result.err;
    std::string err = c.err;
    // Replaces every "@", since the in-place rows join two messages and so hold two of them. The
    // folder's path must not contain "@" itself, or the search would find it again.
    for (size_t at; (at = err.find('@')) != std::string::npos;) err.replace(at, 1, dir.path());
    EXPECT_EQ(result.status.code, c.status);
    EXPECT_EQ(result.err, err);
    c.after(dir, plain);
  }
}

// Polls about once a millisecond, for at least ten seconds before giving up. It returns on the
// first success without calling ready again, which matters when ready has a side effect, such as
// opening the FIFO below.
bool wait_for(const std::function<bool()>& ready) {
  for (int i = 0; i < 10000; ++i) {
    if (ready()) return true;
    usleep(1000);
  }
  return ready();
}

// Two passes into one destination: a slow one that reads from a FIFO the test feeds, and
// one that fails (or succeeds) meanwhile. Each writes a file of its own: the failing one
// removes only its own, and the last rename leaves a whole file.
TEST(ConcurrentPasses, EachOwnsItsFileAndTheLastRenameWins) {
  for (const bool second_fails : {true, false}) {
    SCOPED_TRACE(second_fails ? "the second pass fails" : "both succeed");
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "slow.fifo").c_str(), 0600), 0);
    const std::string fast = random_bytes(kSourceSize, 31);
    write_file(dir / "fast", fast);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t slow = start({kBinary, "/e", dir / "slow.fifo", dir / "out", "pw"}, null, null);
    int writer = -1;
    ASSERT_TRUE(wait_for([&] {
      // Opening a FIFO for writing without blocking fails until some process has it open for
      // reading. Success therefore shows that the slow pass has opened its source.
      writer = open((dir / "slow.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      return writer >= 0;
    }));
    // Back to blocking writes: a block of 262144 bytes is more than a pipe holds by default, and a
    // non-blocking write could stop short.
    fcntl(writer, F_SETFL, 0);
    const std::string slow_data = random_bytes(3 * kClassicBlock + 5, 32);
    ASSERT_EQ(write(writer, slow_data.data(), kClassicBlock), static_cast<ssize_t>(kClassicBlock));
    // The slow pass now has its own file in the folder and waits for more input, because the
    // FIFO's write end stays open. The second pass must not start earlier, or the two might not
    // overlap.
    ASSERT_TRUE(wait_for([&] { return !testing::entry_starting(dir.path(), ".out.").empty(); }));

    const pid_t second = start({kBinary, "/e", dir / "fast", dir / "out", "pw"}, null, null,
                               second_fails ? write_fails() : std::vector<std::string>{});
    EXPECT_EQ(wait_code(second), second_fails ? 1 : 0);
    if (!second_fails) {
      EXPECT_TRUE(read_file(dir / "out") == encrypted(fast));
    }
    // Checked after the second pass has ended, whether it failed or succeeded: its clean-up or
    // rename must not have touched the slow pass's file.
    EXPECT_FALSE(testing::entry_starting(dir.path(), ".out.").empty())
        << "the slow pass's file is still there";

    const size_t rest = slow_data.size() - kClassicBlock;
    ASSERT_EQ(write(writer, slow_data.data() + kClassicBlock, rest), static_cast<ssize_t>(rest));
    // Closing the last write end gives the slow pass its end of input, so it can finish and
    // rename. Without this, waiting for it would hang.
    close(writer);
    EXPECT_EQ(wait_code(slow), 0);
    close(null);
    EXPECT_TRUE(read_file(dir / "out") == encrypted(slow_data)) << "the slow pass's whole file";
    // No name starting with ".out." may remain from either pass.
    EXPECT_EQ(entries(dir.path()), (std::vector<std::string>{"fast", "out", "slow.fifo"}));
  }
}

struct ModeCase {
  const char* name;
  mode_t source_mode;
  mode_t umask;
  int existing_mode;  // -1: no destination before the pass
  mode_t expected;
};

// The mask drops the file type and keeps the permission, set-id and sticky bits. A missing file
// gives 0, which no row expects.
mode_t mode_of(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// A new destination is no more open than its source allows (and the umask); a replaced
// one keeps the mode it had.
TEST(DestinationMode, NewOnesTakeTheSourcesBitsReplacedOnesKeepTheirOwn) {
  // For a new file the expected mode is the source's bits less the umask: 0644 under 077 gives
  // 0600, and 0755 under 022 stays 0755. In the last row 0666 survives both a 0600 source and a
  // 077 umask, because the old file's mode decides.
  const std::vector<ModeCase> cases = {
      {"private source, usual umask", 0600, 022, -1, 0600},
      {"open source, strict umask", 0644, 077, -1, 0600},
      {"executable source", 0755, 022, -1, 0755},
      {"replaced file keeps its mode", 0600, 022, 0640, 0640},
      {"replaced file keeps an open mode", 0600, 077, 0666, 0666},
  };
  for (const ModeCase& c : cases) {
    for (const bool unprivileged : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (unprivileged ? ", as nobody" : ""));
      TempDir dir;
      write_file(dir / "in", "plain text");
      chmod((dir / "in").c_str(), c.source_mode);
      // Nobody could not open a 0600 source owned by root. When the test does not run as root, the
      // files already belong to the user who runs the pass.
      if (unprivileged && geteuid() == 0) chown((dir / "in").c_str(), testing::kNobody, 0);
      if (c.existing_mode >= 0) {
        write_file(dir / "out", kOld);
        chmod((dir / "out").c_str(), static_cast<mode_t>(c.existing_mode));
        if (unprivileged && geteuid() == 0) chown((dir / "out").c_str(), testing::kNobody, 0);
      }
      // The umask belongs to the whole process, so it is changed in a child and the later rows and
      // tests keep theirs. The outcome comes back as text, its enum value in decimal.
      const auto child = testing::run_in_child(
          [&] {
            umask(c.umask);
            struct Quiet : PassObserver {
            } quiet;
            const PassResult r = run_file_pass(
                PassRequest{dir / "in", dir / "out", Direction::kEncrypt, "pw"}, quiet);
            return std::to_string(static_cast<int>(r.outcome));
          },
          unprivileged);
      // A skip leaves the whole test, so the rows after this one do not run either.
      if (child.status == 3) GTEST_SKIP() << "cannot switch to user nobody";
      ASSERT_EQ(child.status, 0);
      EXPECT_EQ(child.output, std::to_string(static_cast<int>(PassOutcome::kDone)));
      EXPECT_EQ(mode_of(dir / "out"), c.expected);
    }
  }
}

// As root a replaced file keeps its owner and group; the pass runs as root over a file of
// user nobody.
TEST(DestinationMode, ReplacedFileKeepsItsOwnerWhereTheProcessMay) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  write_file(dir / "in", "plain text");
  write_file(dir / "out", kOld);
  // An unusual mode, open to others but not to the group, so that a default such as 0644 cannot
  // pass for the kept one.
  chmod((dir / "out").c_str(), 0604);
  ASSERT_EQ(chown((dir / "out").c_str(), testing::kNobody, testing::kNogroup), 0);
  const auto result = run_with_pipes({kBinary, "/e", dir / "in", dir / "out", "pw"}, "");
  EXPECT_EQ(result.status.code, 0);
  struct stat st {};
  ASSERT_EQ(stat((dir / "out").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, testing::kNobody);
  EXPECT_EQ(st.st_gid, testing::kNogroup);
  EXPECT_EQ(st.st_mode & 07777, 0604u);
  EXPECT_TRUE(read_file(dir / "out") == encrypted("plain text"));
}

// Standard output named as the destination: the data goes through standard output's own
// descriptor, never emptied (`>>` appends), and no screen text lands in it.
struct StandardOutputCase {
  const char* name;
  const char* destination;  // "@" is the output file's name
  bool append;              // opened as `>>`, after what it held
  bool errors_into_it;      // standard error is the same file (`2>&1`)
};

TEST(StandardOutputAsDestination, HoldsTheDataAndNothingElse) {
  const std::vector<StandardOutputCase> cases = {
      {"/dev/stdout, > file", "/dev/stdout", false, false},
      {"/proc/self/fd/1, >> file", "/proc/self/fd/1", true, false},
      {"the file's own name, >> file", "@", true, false},
      {"/dev/stdout, > file 2>&1", "/dev/stdout", false, true},
      {"/dev/stdout, >> file 2>&1", "/dev/stdout", true, true},
  };
  // With a block of 262144 bytes this is 786443 bytes, the count looked for on the screen below.
  // The odd 11 bytes make the last block a short one.
  const std::string plain = random_bytes(3 * kClassicBlock + 11, 41);
  for (const StandardOutputCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir / "in", plain);
    const std::string file = dir / "captured";
    const std::string before = c.append ? kOld : "";
    write_file(file, before);
    // The same flags a shell uses for `>>` and `>`. In the append rows the file already holds
    // kOld, so a pass that emptied it or wrote from the start would lose that text.
    const int out = open(file.c_str(), O_WRONLY | O_CLOEXEC | (c.append ? O_APPEND : O_TRUNC));
    const int err =
        c.errors_into_it ? out : open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    // The comparison is made as strings; comparing the two char pointers would test addresses, not
    // contents.
    const std::string destination = c.destination == std::string("@") ? file : c.destination;
    const pid_t pid = start({kBinary, "/e", dir / "in", destination, "pw"}, out, err);
    EXPECT_EQ(wait_code(pid), 0);
    close(out);
    // In the `2>&1` rows both names stand for one descriptor, which must be closed once.
    if (err != out) close(err);
    EXPECT_TRUE(read_file(file) == before + encrypted(plain)) << "the data alone, in order";
    // With both streams in one file there is no separate place to look for the screen; the exact
    // comparison above already shows that no screen text got in.
    if (!c.errors_into_it) {
      EXPECT_NE(read_file(dir / "err")->find(" Data Bytes : 786443"), std::string::npos)
          << "the screen went to standard error";
    }
  }
}

TEST(StandardOutputAsDestination, APipeGetsTheDataAndStandardErrorTheScreen) {
  TempDir dir;
  const std::string plain = random_bytes(2 * kClassicBlock + 3, 42);
  write_file(dir / "in", plain);
  const auto result = run_with_pipes({kBinary, "/e", dir / "in", "/dev/stdout", "pw"}, "");
  EXPECT_EQ(result.status.code, 0);
  EXPECT_TRUE(result.out == encrypted(plain));
  // 2 * 262144 + 3 = 524291, the size of the source.
  EXPECT_NE(result.err.find(" Data Bytes : 524291"), std::string::npos);
  EXPECT_NE(result.err.find(".-=)Returning to system(=-."), std::string::npos);
}

// The same in the dialog, keys from a pipe: a pass into standard output leaves the data
// alone there, and the last screen goes to standard error.
TEST(StandardOutputAsDestination, TheDialogsPassLeavesTheScreenOutOfIt) {
  TempDir dir;
  const std::string plain = random_bytes(kClassicBlock + 5, 43);
  write_file(dir / "in", plain);
  const auto dialog = [&](const std::string& destination) {
    // The keys in order: "x", the source, the destination and the password, each ended by Return,
    // "e" to start, "k" to acknowledge the panel and Escape to leave from the next turn.
    return run_with_pipes({kBinary}, "x" + dir / "in" + "\r" + destination + "\rpw\rek\x1b");
  };
  // The reference run: its data goes to a file, so its standard output holds the last screen
  // alone. It must not be empty, or the comparison at the end could succeed with no screen at all.
  const auto into_a_file = dialog(dir / "out");
  ASSERT_FALSE(into_a_file.out.empty()) << "the farewell screen as plain text";
  const auto result = dialog("/dev/stdout");
  EXPECT_EQ(result.status.code, 0);
  EXPECT_TRUE(result.out == encrypted(plain)) << "the data alone";
  EXPECT_EQ(result.err, into_a_file.out) << "the last screen went to standard error";
}

// A terminal as destination is refused before anything reaches it: the program's own
// terminal, and another one.
TEST(TerminalAsDestination, IsRefusedWithItsPanelAndLine) {
  int master = -1, slave = -1;
  char name[256] = {};
  ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
  TempDir dir;
  write_file(dir / "in", "plain text");
  // The child's own streams are pipes, so this terminal is known to it by path alone; the refusal
  // has to come from looking at the destination, not at its standard output.
  const auto result = run_with_pipes({kBinary, "/e", dir / "in", name, "pw"}, "");
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err,
            "quindora: Cannot open output file: " + std::string(name) + ": It is a terminal\n");
  // Without this the read would wait forever in the good case, where nothing was written. The
  // slave end stays open until after the read, so an empty terminal gives an error and not data.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char buf[64];
  EXPECT_LE(read(master, buf, sizeof buf), 0) << "nothing written to the terminal";
  close(master);
  close(slave);

  // The usage screen follows the panel, as after every failure on the command line.
  testing::PtyRun run({kBinary, "/e", dir / "in", "/dev/tty", "pw"});
  EXPECT_EQ(run.wait_exit().shell_status(), 1);
  EXPECT_TRUE(run.terminal().shows("quindora: Cannot open output file: /dev/tty: It is a terminal"))
      << run.terminal().dump();
  EXPECT_EQ(run.output().find(encrypted("plain text")), std::string::npos);
}

}  // namespace
}  // namespace quindora
