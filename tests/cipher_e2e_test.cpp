// The real binary on the command line: in a real (emulated) terminal, with pipes, as an
// unprivileged user, and what other processes can see of its arguments.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "console/screen.h"
#include "support/expected_bytes.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::encrypted;
using testing::exists;
using testing::kAnsiOfPc;
using testing::kDefaultColour;
using testing::PtyRun;
using testing::random_bytes;
using testing::read_file;
using testing::run_with_pipes;
using testing::TempDir;
using testing::write_file;

// Runs the built binary as a child process and checks what a user or a script would see of it:
// exit status, standard error, screen cells and the files left behind. PtyRun gives the program an
// emulated terminal, so colours and the cursor can be read back once it has exited; run_with_pipes
// captures both streams, so standard error can be compared exactly. Expected contents come from
// encrypted(), called with the same plain bytes and sequence as the pass. The tests share nothing
// but this path, and each makes its files in a TempDir of its own.
const std::string kBinary = QUINDORA_BINARY;

// False for a missing file as well as for one without the execute bit, so a single call decides
// whether a test that needs an outside tool is skipped.
bool executable(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

TEST(RealTerminal, PassShowsItsLinesInTheirColours) {
  TempDir dir;
  const std::string plain = random_bytes(100000, 1);
  write_file(dir / "in", plain);
  PtyRun run({kBinary, "/e", dir / "in", dir / "out", "pw"});
  // The screen is read only after the exit, when no more output can change its rows.
  const auto status = run.wait_exit();
  ASSERT_TRUE(status.exited);
  EXPECT_EQ(status.code, 0);

  EXPECT_EQ(run.screen_text(1), " Opening source file");
  EXPECT_EQ(run.screen_text(2), " Opening destination file");
  EXPECT_EQ(run.screen_text(3), " Processing data");
  EXPECT_EQ(run.screen_text(4), " Data Bytes : 100000");
  EXPECT_EQ(run.screen_text(5), " .-=) Hit a Key (=-.");
  EXPECT_EQ(run.screen_text(6), " +                 +");
  EXPECT_EQ(run.screen_text(7), ".-=)Returning to system(=-.");
  // The coloured area is 27 cells wide, the length of the closing line in row 7. Column 27 must
  // still be brown, and column 28 must not have been touched.
  for (int y = 1; y <= 6; ++y) {
    EXPECT_EQ(run.cell(27, y).fore, kAnsiOfPc[kBlue]) << "row " << y;
    EXPECT_EQ(run.cell(27, y).back, kAnsiOfPc[kBrown]) << "row " << y;
    EXPECT_EQ(run.cell(28, y).back, kDefaultColour) << "the terminal's own colours";
  }
  // " Data Bytes : " takes 14 cells, so the first digit of the count is in column 15.
  EXPECT_EQ(run.cell(15, 4).fore, kAnsiOfPc[kBlue]) << "the count";
  EXPECT_EQ(run.cell(1, 7).fore, kAnsiOfPc[kYellow]);
  EXPECT_EQ(run.cell(1, 7).back, kAnsiOfPc[kGreen]);
  EXPECT_EQ(run.cursor_y(), 8);
  // Compared inside EXPECT_TRUE, so a mismatch does not print 100000 binary bytes.
  EXPECT_TRUE(read_file(dir / "out") == encrypted(plain, "pw"));
}

TEST(RealTerminal, FailedPassShowsTheUsageScreenAndNamesTheFailure) {
  TempDir dir;
  PtyRun::Options options;
  // Makes the bare names resolve inside the temporary folder. The message then holds "notes.txt"
  // without a path and is 70 characters long, short enough to be matched as one row.
  options.cwd = dir.path();
  PtyRun run({kBinary, "/e", "notes.txt", "notes.q", "pw"}, options);
  const auto status = run.wait_exit();
  ASSERT_TRUE(status.exited);
  EXPECT_EQ(status.code, 1);
  // The terminal may have scrolled to make room for the line and the prompt below the
  // screen, so the rows are found by their text.
  int title = 0, line = 0;
  // Rows count from 1, so a 0 left in title or line means the text was not found.
  for (int y = 1; y <= 25; ++y) {
    const std::string text = run.screen_text(y);
    if (text.find("Quindorall Usage With Command Line Aguments") != std::string::npos) title = y;
    if (text == "quindora: Cannot open input file: notes.txt: No such file or directory") line = y;
  }
  // An ASSERT, because the rows checked below are computed from title.
  ASSERT_GT(title, 0) << "the usage screen";
  EXPECT_EQ(run.cell(21, title).fore, kAnsiOfPc[kWhite]);
  EXPECT_EQ(run.cell(21, title).back, kAnsiOfPc[kRed]);
  // rfind with position 0 matches only at the start of the row, so the rest of the banner may
  // vary.
  EXPECT_EQ(run.screen_text(title + 14).rfind("Quindorall - ", 0), 0u) << "the banner";
  EXPECT_EQ(run.cell(1, title + 14).fore, kAnsiOfPc[kBlue]);
  EXPECT_EQ(run.cell(1, title + 14).back, kAnsiOfPc[kBlack]);
  EXPECT_GT(line, title + 14) << "the line on standard error, below the screen";
  EXPECT_FALSE(exists(dir / "notes.q"));
}

struct ExitCase {
  const char* name;
  std::vector<std::string> args;  // after the program's name; "@" is the temporary folder
  int status;
  std::string err;  // standard error, exactly
};

TEST(Pipes, ExitStatusesAndTheLineOnStandardError) {
  TempDir dir;
  write_file(dir / "in", "some data");
  // The cases share one folder and one source, so those whose destination is checked after the
  // loop use different names. An empty err demands that standard error stays silent.
  const std::vector<ExitCase> cases = {
      {"one argument", {"/e"}, 2, ""},
      {"three arguments", {"/e", "@/in", "@/out"}, 2, ""},
      {"a pass", {"/e", "@/in", "@/out", "pw"}, 0, ""},
      {"an empty sequence",
       {"/e", "@/in", "@/out2", ""},
       1,
       "quindora: nothing was written: the sequence is empty\n"},
      {"a mode that copies",
       {"/x", "@/in", "@/copy", "pw"},
       0,
       "quindora: @/copy: an unencrypted copy of the source: the mode names no direction\n"},
      {"a mode word that names no direction",
       {"--encrypt", "@/in", "@/out5", "pw"},
       2,
       "quindora: --encrypt: no such mode: its last letter is e to encrypt, u to unencrypt or "
       "open a sealed file, or s to seal (upper case too, with / or - before it if you like)\n"},
      {"a missing source",
       {"/e", "@/missing", "@/out3", "pw"},
       1,
       "quindora: Cannot open input file: @/missing: No such file or directory\n"},
      {"a name with control characters",
       {"/e", "@/a\x1b[2Jb\nc", "@/out4", "pw"},
       1,
       "quindora: Cannot open input file: @/a?[2Jb?c: No such file or directory\n"},
      {"a full device",
       {"/e", "@/in", "/dev/full", "pw"},
       1,
       "quindora: Cannot write output file: /dev/full: No space left on device\n"},
  };
  // Works on a copy, so the table keeps its "@". With the folder /tmp/x, "@/in" becomes
  // "/tmp/x/in"; the same expansion serves the arguments and the expected error.
  auto expand = [&](std::string s) {
    for (size_t at; (at = s.find('@')) != std::string::npos;) s.replace(at, 1, dir.path());
    return s;
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {kBinary};
    std::transform(c.args.begin(), c.args.end(), std::back_inserter(args), expand);
    const auto result = run_with_pipes(args, "");
    ASSERT_TRUE(result.status.exited);
    EXPECT_EQ(result.status.code, c.status);
    // Compared exactly, so extra output fails too. In the control character case the escape and
    // the newline each come back as one "?", which keeps the message on one line.
    EXPECT_EQ(result.err, expand(c.err));
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos) << "no escape sequences on a pipe";
  }
  EXPECT_FALSE(exists(dir / "out2")) << "an empty sequence creates nothing";
  EXPECT_FALSE(exists(dir / "out3"));
  EXPECT_FALSE(exists(dir / "out5"));
  EXPECT_EQ(read_file(dir / "out"), encrypted("some data", "pw"));
  // The copying mode must leave the bytes as they were, besides printing its warning.
  EXPECT_EQ(read_file(dir / "copy"), "some data");
}

// While the pass waits for its source (a FIFO nobody writes yet), another process reads
// the program's command line: the sequence is gone from it.
TEST(Arguments, SequenceIsGoneFromTheVisibleCommandLine) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string sequence = "do-not-show-this-sequence";
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // start() returns while the program is still running, which the test needs in order to look at
  // the live process; wait_code() collects it at the end.
  const pid_t pid = testing::start({kBinary, "/e", fifo, dir / "out", sequence}, null, null);
  close(null);
  ASSERT_GT(pid, 0);
  // Opening the FIFO for writing returns once the program opened it to read, which it does
  // after taking its arguments.
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // The kernel separates the arguments with zero bytes. std::string keeps them, so find() searches
  // beyond the first argument.
  const std::string cmdline = *read_file("/proc/" + std::to_string(pid) + "/cmdline");
  // Without this check an empty command line would pass the two that follow.
  EXPECT_NE(cmdline.find(fifo), std::string::npos) << "this is the program's command line";
  EXPECT_EQ(cmdline.find(sequence), std::string::npos);
  // Catches a sequence wiped only in part: with just its tail overwritten, the full text would be
  // missing but its beginning still readable.
  EXPECT_EQ(cmdline.find("do-not"), std::string::npos);
  const std::string plain = random_bytes(5000, 2);
  ASSERT_EQ(write(writer, plain.data(), plain.size()), static_cast<ssize_t>(plain.size()));
  // Closing the only writer gives the program its end of file. Waiting for it before this would
  // hang, since the pass would go on waiting for data.
  close(writer);
  EXPECT_EQ(testing::wait_code(pid), 0);
  // Taking the sequence off the command line must not change the one the pass encrypts with.
  EXPECT_TRUE(read_file(dir / "out") == encrypted(plain, sequence));
}

// Permission bits stop nothing for root: run as root, the test runs the binary as user
// nobody. Any other user is refused by the bits alone, the owner included.
TEST(Unprivileged, RefusedFilesEndWithStatusOneAndTheirLine) {
  const std::string setpriv = "/usr/bin/setpriv";
  if (geteuid() == 0 && !executable(setpriv))
    GTEST_SKIP() << "running as root without setpriv: permission bits would not bind";
  TempDir dir;
  write_file(dir / "secret", "not for nobody");
  // Write permission only: even the owner cannot read the file.
  chmod((dir / "secret").c_str(), 0200);
  write_file(dir / "in", "readable");
  chmod((dir / "in").c_str(), 0644);
  mkdir((dir / "locked").c_str(), 0755);
  // The folder can be entered and listed, but no file can be created in it.
  chmod((dir / "locked").c_str(), 0555);

  std::vector<std::string> prefix;
  // The "--" ends setpriv's own options, so what follows is taken as the command. For any other
  // user the prefix stays empty and the binary is started directly.
  if (geteuid() == 0)
    prefix = {setpriv, "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
  struct Case {
    std::string in, out, err;
  };
  const std::vector<Case> cases = {
      {dir / "secret", dir / "out",
       "quindora: Cannot open input file: " + (dir / "secret") + ": Permission denied\n"},
      {dir / "in", dir / "locked/out",
       "quindora: Cannot open output file: " + (dir / "locked/out") + ": Permission denied\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = prefix;
    args.insert(args.end(), {kBinary, "/e", c.in, c.out, "pw"});
    const auto result = run_with_pipes(args, "");
    ASSERT_TRUE(result.status.exited);
    // 127 is the usual status for a command that could not be started, and "setpriv:" marks a
    // complaint of the tool itself. Neither says anything about the pass, so the test is skipped.
    if (result.status.code == 127 || result.err.find("setpriv:") != std::string::npos)
      GTEST_SKIP() << "cannot run the binary as user nobody: " << result.err;
    EXPECT_EQ(result.status.code, 1) << c.in;
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_FALSE(exists(dir / "out"));
  EXPECT_FALSE(exists(dir / "locked/out"));
  // Restores the owner's read permission, without which a user other than root could not make the
  // comparison below.
  chmod((dir / "secret").c_str(), 0600);
  EXPECT_EQ(read_file(dir / "secret"), "not for nobody");
}

// Under a file size limit the destination fills up halfway: a write error like any other,
// not the limit's signal ending the program with half a file left behind.
TEST(Pipes, FileSizeLimitIsAWriteError) {
  const std::string bash = "/bin/bash";
  if (!executable(bash)) GTEST_SKIP() << "needs bash to set the limit";
  TempDir dir;
  write_file(dir / "in", random_bytes(1 << 20, 5));
  // bash counts this limit in units of 1024 bytes, so writing stops at 102400 bytes of a
  // 1048576-byte source. exec puts the binary in the shell's place, so the status is its own, and
  // the names travel as arguments, which spares them shell quoting.
  const auto result = run_with_pipes({bash, "-c", "ulimit -f 100 && exec \"$0\" e \"$1\" \"$2\" pw",
                                      kBinary, dir / "in", dir / "out"},
                                     "");
  ASSERT_TRUE(result.status.exited);
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err,
            "quindora: Cannot write output file: " + (dir / "out") + ": File too large\n");
  EXPECT_FALSE(exists(dir / "out")) << "the incomplete destination is removed";
}

// A source that is a pipe from another program, as a shell's process substitution gives.
TEST(Pipes, ProcessSubstitutionAsSourceEncryptsLikeAFile) {
  const std::string bash = "/bin/bash";
  if (!executable(bash) || !executable("/bin/gzip"))
    GTEST_SKIP() << "needs bash and gzip to make the pipe";
  TempDir dir;
  // 786531 bytes: too many for a default Linux pipe to hold at once, so they arrive in several
  // reads, and the odd 99 leave an uneven end.
  const std::string plain = random_bytes(3 * 256 * 1024 + 99, 3);
  write_file(dir / "x", plain);
  // -k keeps x and writes x.gz beside it.
  ASSERT_EQ(system(("/bin/gzip -k " + (dir / "x")).c_str()), 0);
  const auto result = run_with_pipes({bash, "-c", "exec \"$0\" e <(/bin/gzip -dc \"$1\") \"$2\" pw",
                                      kBinary, dir / "x.gz", dir / "x.q"},
                                     "");
  ASSERT_TRUE(result.status.exited);
  EXPECT_EQ(result.status.code, 0) << result.err;
  // The count is of the bytes that came through the pipe, 786531, not of the compressed file's
  // size.
  EXPECT_NE(result.out.find(" Data Bytes : " + std::to_string(plain.size())), std::string::npos);
  EXPECT_TRUE(read_file(dir / "x.q") == encrypted(plain, "pw"));
}

}  // namespace
}  // namespace quindora
