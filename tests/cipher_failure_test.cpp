// Each way a pass can fail, made for real: missing files, folders, devices, links, limits,
// a terminal that hangs up, and permissions that only bind an unprivileged user.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cipher/classic_engine.h"
#include "cipher/file_pass.h"
#include "console/console.h"
#include "console/headless.h"
#include "control/pass_screen.h"
#include "support/child.h"
#include "support/dialog_window.h"
#include "support/files.h"

namespace quindora {
namespace {

using testing::exists;
using testing::random_bytes;
using testing::read_file;
using testing::run_in_child;
using testing::TempDir;
using testing::write_file;

// Runs the pass inside the test process on files and devices that really fail, then compares the
// error panel, the line for standard error and what is left in the folder. Most tests go through
// command_line_pass, which draws on a headless screen and condenses it into an Outcome. The tables
// pair a function that builds the fixture with one that inspects it afterwards, and both must run
// while the case's TempDir still exists. Failures that need a resource limit, another user or a
// controlling terminal are made in a forked child, because those settings belong to a whole
// process; the child sends its Outcome back as text.
constexpr uint8_t kPanel = attr_of(kYellow, kRed);
constexpr uint8_t kStandard = attr_of(kYellow, kGreen);
// Easy to recognise in output, since the failure line is searched for it and must not contain it.
const std::string kSequence = "TopSecretSequence";

// The panel's exact wording, blanks included. The line for standard error is derived from the same
// strings by dropping the first blank and the closing dots and blanks.
const std::string kOpenInput = " Cannot open input file. ";
const std::string kOpenOutput = " Cannot open output file.";
const std::string kReadInput = " Cannot read input file. ";
const std::string kWriteOutput = " Cannot write output file.";

// The panel's one row on the 80-column screen: the message and blanks to column 41, the
// reason and blanks to the end of the row.
std::string panel_row(const std::string& message, const std::string& reason) {
  std::string row = message;
  // A 25-character message gets 16 blanks, which puts the reason in column 42.
  row.resize(41, ' ');
  row += reason;
  // Also cuts: 39 cells remain for the reason, and a longer one continues on row 2, which this
  // string does not cover.
  row.resize(80, ' ');
  return row;
}

// A pass on the whole screen, as the command line runs it; returns the panel's row.
struct Outcome {
  PassResult result;
  std::string row1;
  std::string failure;
  // Covers the attributes of row 1 as well: true only if that row is in panel colours throughout
  // and every cell below is a green blank.
  bool rest_is_green = false;
  int cursor_y = 0;
};

// Each call gets a new device and console, so nothing drawn by an earlier case can satisfy a later
// one. No key is queued, unlike in the dialog test.
Outcome command_line_pass(const std::string& in, const std::string& out) {
  HeadlessDevice device;
  Console con(device);
  const PassRequest request{in, out, Direction::kEncrypt, kSequence};
  Outcome o;
  o.result = run_pass_on_screen(con, Road::kCommandLine, request);
  o.row1 = row_bytes(con.screen(), 1);
  o.failure = failure_line(request, o.result);
  // Starts as true, and a single wrong cell clears it. Below row 1 both character and colour are
  // compared; in row 1 only the colour, because its text is returned in row1.
  o.rest_is_green = true;
  for (int y = 2; y <= kRows; ++y)
    for (int x = 1; x <= kColumns; ++x)
      if (con.screen().at(x, y) != Cell{' ', kStandard}) o.rest_is_green = false;
  for (int x = 1; x <= kColumns; ++x)
    if (con.screen().at(x, 1).attr != kPanel) o.rest_is_green = false;
  o.cursor_y = con.wherey();
  return o;
}

// One way to fail and its expected traces. make runs before the pass and after runs once the
// results have been compared, both on the same folder.
struct FailureCase {
  const char* name;
  // Makes the fixture in `dir`; returns {source, destination}.
  std::function<std::pair<std::string, std::string>(const TempDir&)> make;
  PassOutcome outcome;
  std::string message;
  // Either the system's error text or, for refusals the pass decides itself, its own wording.
  std::string reason;
  bool names_source;  // the stderr line names the source, else the destination
  // Checks that nothing was damaged or left behind.
  std::function<void(const TempDir&)> after;
};

// A file that has disappeared fails too, because an empty optional never equals a string.
void expect_file(const TempDir& dir, const std::string& name, const std::string& contents) {
  EXPECT_EQ(read_file(dir / name), contents) << name << " must be untouched";
}

const std::string kSource = "plain text of the source";
// Differs from kSource, so a destination that was overwritten or emptied cannot pass for an
// untouched one.
const std::string kOld = "what the destination held before";

std::vector<FailureCase> failure_cases() {
  return {
      {"missing source",
       [](const TempDir& d) {
         return std::pair{d / "missing", d / "out"};
       },
       PassOutcome::kOpenSourceFailed, kOpenInput, "No such file or directory", true,
       [](const TempDir& d) { EXPECT_FALSE(exists(d / "out")) << "nothing created"; }},
      {"directory as source",
       [](const TempDir& d) {
         // Linux lets a directory be opened for reading and refuses only the read, so this is a
         // read failure and not an open failure. The existing destination must survive it.
         mkdir((d / "folder").c_str(), 0755);
         write_file(d / "out", kOld);
         return std::pair{d / "folder", d / "out"};
       },
       PassOutcome::kReadFailed, kReadInput, "Is a directory", true,
       [](const TempDir& d) { expect_file(d, "out", kOld); }},
      {"source that fails every read",
       [](const TempDir& d) {
         write_file(d / "out", kOld);
         // Opens normally, but reading starts at address 0, where nothing is mapped, so the very
         // first read fails.
         return std::pair{std::string("/proc/self/mem"), d / "out"};
       },
       PassOutcome::kReadFailed, kReadInput, "Input/output error", true,
       [](const TempDir& d) { expect_file(d, "out", kOld); }},
      {"destination in a missing folder",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         return std::pair{d / "in", d / "nowhere/out"};
       },
       PassOutcome::kOpenDestinationFailed, kOpenOutput, "No such file or directory", false,
       [](const TempDir& d) { expect_file(d, "in", kSource); }},
      {"destination is a directory",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         mkdir((d / "folder").c_str(), 0755);
         return std::pair{d / "in", d / "folder"};
       },
       PassOutcome::kOpenDestinationFailed, kOpenOutput, "Is a directory", false,
       [](const TempDir& d) {
         expect_file(d, "in", kSource);
         struct stat st {};
         EXPECT_TRUE(stat((d / "folder").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
       }},
      {"full device as destination",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         // The device accepts the open and refuses every write, which reaches the write error
         // without filling a disk.
         return std::pair{d / "in", std::string("/dev/full")};
       },
       PassOutcome::kWriteFailed, kWriteOutput, "No space left on device", false,
       [](const TempDir& d) { expect_file(d, "in", kSource); }},
      {"hard link to the source as destination",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         // Two equal names for one file, with no link to follow: comparing paths, even resolved
         // ones, would not reveal it.
         link((d / "in").c_str(), (d / "hard").c_str());
         return std::pair{d / "in", d / "hard"};
       },
       PassOutcome::kSameFile, kOpenOutput, "It is the same file as the source", false,
       [](const TempDir& d) { expect_file(d, "in", kSource); }},
      {"symbolic link to the source as destination",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         symlink((d / "in").c_str(), (d / "soft").c_str());
         return std::pair{d / "in", d / "soft"};
       },
       PassOutcome::kSameFile, kOpenOutput, "It is the same file as the source", false,
       [](const TempDir& d) { expect_file(d, "in", kSource); }},
      {"the source spelled another way as destination",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         // With the folder /tmp/x this gives /tmp/x/./../x//in, which leads back to /tmp/x/in
         // although the two strings differ.
         return std::pair{d / "in",
                          d.path() + "/./../" + d.path().substr(d.path().rfind('/') + 1) + "//in"};
       },
       PassOutcome::kSameFile, kOpenOutput, "It is the same file as the source", false,
       [](const TempDir& d) { expect_file(d, "in", kSource); }},
      {"terminal as destination (a new pseudo-terminal's master)",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         // Each open creates a new pseudo-terminal, so the case works even when the tests
         // themselves run without a terminal.
         return std::pair{d / "in", std::string("/dev/ptmx")};
       },
       PassOutcome::kTerminal, kOpenOutput, "It is a terminal", false,
       [](const TempDir& d) { expect_file(d, "in", kSource); }},
      {"destination name longer than the system takes",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         // Linux file systems commonly allow 255 bytes for one name, so 300 is refused.
         return std::pair{d / "in", d / std::string(300, 'n')};
       },
       PassOutcome::kOpenDestinationFailed, kOpenOutput, "File name too long", false,
       [](const TempDir& d) { expect_file(d, "in", kSource); }},
  };
}

TEST(PassFailure, EachFailureShowsItsPanelAndDamagesNothing) {
  for (const FailureCase& c : failure_cases()) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so files left by one cannot affect the next.
    TempDir dir;
    const auto [in, out] = c.make(dir);
    const Outcome o = command_line_pass(in, out);
    EXPECT_EQ(o.result.outcome, c.outcome);
    EXPECT_TRUE(o.result.failed());
    EXPECT_EQ(o.row1, panel_row(c.message, c.reason));
    EXPECT_TRUE(o.rest_is_green) << "panel row in yellow on red, the rest cleared green";
    EXPECT_EQ(o.cursor_y, 2) << "the cursor below the panel";
    // Turns " Cannot open input file. " into "Cannot open input file", the form used on standard
    // error, where the file's name and the reason follow after colons.
    std::string words = c.message.substr(1);
    while (words.back() == ' ' || words.back() == '.') words.pop_back();
    EXPECT_EQ(o.failure,
              "quindora: " + words + ": " + (c.names_source ? in : out) + ": " + c.reason);
    EXPECT_EQ(o.failure.find(kSequence), std::string::npos);
    c.after(dir);
  }
}

TEST(PassFailure, PanelInTheDialogWindowWaitsForAKey) {
  TempDir dir;
  HeadlessDevice device;
  Console con(device);
  testing::open_dialog_window(con);
  // Queued before the pass starts, because the pass runs in this same thread and waits for the key
  // before it returns.
  device.type("k");
  const PassRequest request{dir / "missing", dir / "out", Direction::kEncrypt, kSequence};
  ASSERT_EQ(run_pass_on_screen(con, Road::kInteractive, request).outcome,
            PassOutcome::kOpenSourceFailed);

  // The window's rows are 40 cells wide, columns 21 to 60: 25 for the message and 15 blanks. The
  // reason does not fit beside it and gets the second row.
  std::string first = kOpenInput + std::string(15, ' ');
  std::string second = " No such file or directory";
  second.resize(40, ' ');
  EXPECT_EQ(row_bytes(con.screen(), 6, 21, 60), first);
  EXPECT_EQ(row_bytes(con.screen(), 7, 21, 60), second);
  for (int y = 6; y <= 7; ++y)
    for (int x = 21; x <= 60; ++x) EXPECT_EQ(con.screen().at(x, y).attr, kPanel) << x << "," << y;
  EXPECT_EQ(con.screen().at(21, 8), (Cell{' ', kStandard}));
  EXPECT_EQ(con.cursor_screen_x(), 21);
  EXPECT_EQ(con.cursor_screen_y(), 8);
  // No key left shows that the "k" was taken; not exhausted shows that a second one was never
  // asked for.
  EXPECT_EQ(device.keys_left(), 0u);
  EXPECT_FALSE(device.keys_exhausted()) << "exactly one key awaited";
  EXPECT_FALSE(exists(dir / "out"));
}

TEST(PassFailure, LongReasonTakesMoreCells) {
  HeadlessDevice device;
  Console con(device);
  // 41 cells of message and blanks leave 39 on row 1, so 6 of the 45 letters wrap to row 2 and the
  // cursor stops in column 7.
  const std::string reason(45, 'r');
  show_error_panel(con, kOpenInput, reason);
  EXPECT_EQ(row_bytes(con.screen(), 1), panel_row(kOpenInput, reason));
  EXPECT_EQ(row_bytes(con.screen(), 2, 1, 6), std::string(6, 'r'));
  EXPECT_EQ(con.wherex(), 7);
}

// A regular destination that fills up halfway (a file size limit) is removed again. The
// limit's signal keeps its default action, which would end the process: the pass must
// turn it into an error of its own.
TEST(PassFailure, WriteErrorRemovesTheIncompleteDestination) {
  TempDir dir;
  write_file(dir / "in", random_bytes(3 * kClassicBlock, 5));
  const auto child = run_in_child(
      [&] {
        signal(SIGXFSZ, SIG_DFL);
        // The limit falls 1000 bytes into the second of three blocks, so part of the output is
        // already on disk when writing fails.
        const rlimit limit{kClassicBlock + 1000, kClassicBlock + 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("no limit");
        const Outcome o = command_line_pass(dir / "in", dir / "out");
        struct sigaction after {};
        // With a null new action this only reads the current one, showing whether the pass put the
        // default back.
        sigaction(SIGXFSZ, nullptr, &after);
        return std::to_string(o.result.failed()) + "\n" + o.row1 + "\n" + o.failure +
               (after.sa_handler == SIG_DFL ? "" : "\nsignal action not restored");
      },
      false);
  ASSERT_EQ(child.status, 0);
  EXPECT_EQ(child.output, "1\n" + panel_row(kWriteOutput, "File too large") +
                              "\nquindora: Cannot write output file: " + (dir / "out") +
                              ": File too large");
  // Lists the whole folder, so a leftover under a temporary name would be noticed as well as one
  // named "out".
  EXPECT_EQ(testing::entries(dir.path()), std::vector<std::string>{"in"})
      << "the incomplete destination is removed";
}

// Reads that start failing in the middle of the file: the source is a terminal that the
// pass reads from the foreground, until another process group takes the terminal over and
// every further read is refused (the job-control signal for it being ignored).
TEST(PassFailure, ReadErrorInTheMiddleRemovesTheIncompleteDestination) {
  TempDir dir;
  // O_NOCTTY keeps the test process from acquiring this terminal as its own controlling terminal.
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);  // keeps the raw mode set
  ASSERT_GE(slave, 0);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  // Raw mode passes the random bytes through unchanged. Otherwise some would act as line endings,
  // end of file or interrupt characters.
  cfmakeraw(&raw);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &raw), 0);
  // go carries the order to take the terminal over, report the child's result.
  int go[2], report[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(report), 0);

  const pid_t reader = fork();
  if (reader == 0) {
    // A new session whose controlling terminal is the source.
    setsid();
    // Opened without O_NOCTTY by a session leader that has no terminal yet, which makes it the
    // controlling one and this process group its foreground. setsid() must therefore come first.
    const int tty = open(slave_name.c_str(), O_RDWR);
    // With the signal ignored, a read from the background fails with an input/output error instead
    // of stopping the process.
    signal(SIGTTIN, SIG_IGN);
    if (fork() == 0) {
      // The process group that takes the terminal over when told to.
      setpgid(0, 0);
      // tcsetpgrp() called from a background group raises this signal, which would stop the helper
      // before it could take the terminal.
      signal(SIGTTOU, SIG_IGN);
      char c;
      if (read(go[0], &c, 1) == 1) tcsetpgrp(tty, getpgrp());
      _exit(0);
    }
    const Outcome o = command_line_pass(slave_name, dir / "out");
    const std::string text = std::to_string(o.result.failed()) + "\n" + o.row1 + "\n" + o.failure;
    if (write(report[1], text.data(), text.size()) < 0) _exit(4);
    // _exit skips the exit handlers and buffered output inherited from the test process.
    _exit(0);
  }
  // While the parent held this end open, its read loop below would never see the end of the pipe.
  close(report[1]);
  const std::string first = random_bytes(1000, 6);
  ASSERT_EQ(write(master, first.data(), first.size()), 1000);
  // Once the first bytes are in the new file beside the destination, the terminal changes
  // hands.
  const auto written = [&] {
    // The pass writes to a file whose name begins with ".out." and not to "out" itself, so
    // progress is measured there. No such file yet counts as 0 bytes.
    const std::string name = testing::entry_starting(dir.path(), ".out.");
    return name.empty() ? size_t{0} : read_file(dir / name).value_or("").size();
  };
  // Polls every millisecond for roughly ten seconds at most. Switching earlier could make the
  // first read fail, and no incomplete file would exist to be removed.
  for (int i = 0; i < 10000 && written() < 1000; ++i) usleep(1000);
  ASSERT_EQ(written(), 1000u);
  ASSERT_EQ(write(go[1], "g", 1), 1);
  // The reader leads its session, so its process id is also the id of the first foreground group.
  // A different value means the helper has taken over.
  for (int i = 0; i < 10000 && tcgetpgrp(master) == reader; ++i) usleep(1000);
  ASSERT_NE(tcgetpgrp(master), reader);
  ASSERT_EQ(write(master, "more", 4), 4);  // wakes a read already waiting

  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(report[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  int status = 0;
  waitpid(reader, &status, 0);
  for (int fd : {master, slave, go[0], go[1], report[0]}) close(fd);

  EXPECT_EQ(text, "1\n" + panel_row(kReadInput, "Input/output error") +
                      "\nquindora: Cannot read input file: " + slave_name + ": Input/output error");
  // The source lies outside this folder, so nothing at all may remain in it.
  EXPECT_EQ(testing::entries(dir.path()), std::vector<std::string>{})
      << "the incomplete destination is removed";
}

// Permission bits bind only an unprivileged user; as root the checks run as user nobody,
// as any other user they bind the owner.
struct PermissionCase {
  // No reason field: every case here expects "Permission denied".
  const char* name;
  std::function<std::pair<std::string, std::string>(const TempDir&)> make;
  std::string message;
  std::function<void(const TempDir&)> after;
};

TEST(PassFailure, PermissionsRefusedToAnUnprivilegedUser) {
  const std::vector<PermissionCase> cases = {
      {"source without read permission",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         chmod((d / "in").c_str(), 0200);
         return std::pair{d / "in", d / "out"};
       },
       kOpenInput,
       [](const TempDir& d) {
         EXPECT_FALSE(exists(d / "out"));
         chmod((d / "in").c_str(), 0600);  // readable again, for a test that is not root
         expect_file(d, "in", kSource);
       }},
      {"read-only destination folder",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         chmod((d / "in").c_str(), 0644);
         mkdir((d / "locked").c_str(), 0755);
         // Set after the folder is made; a new file inside it is then refused, while the source
         // beside it stays readable.
         chmod((d / "locked").c_str(), 0555);
         return std::pair{d / "in", d / "locked/out"};
       },
       kOpenOutput, [](const TempDir& d) { EXPECT_FALSE(exists(d / "locked/out")); }},
      {"read-only destination file",
       [](const TempDir& d) {
         write_file(d / "in", kSource);
         chmod((d / "in").c_str(), 0644);
         write_file(d / "out", kOld);
         // Only the file is locked, not its folder, so the refusal has to come from the file's own
         // permission bits.
         chmod((d / "out").c_str(), 0444);
         return std::pair{d / "in", d / "out"};
       },
       kOpenOutput, [](const TempDir& d) { expect_file(d, "out", kOld); }},
  };
  for (const PermissionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The fixture is built before the child changes user, so under root its files belong to root
    // and the child meets them as a stranger.
    const auto names = c.make(dir);
    const auto child = run_in_child(
        [&] {
          const Outcome o = command_line_pass(names.first, names.second);
          return std::to_string(o.result.failed()) + "\n" + o.row1;
        },
        true);
    if (child.status == 3) GTEST_SKIP() << "cannot switch to user nobody to make permissions bind";
    ASSERT_EQ(child.status, 0);
    EXPECT_EQ(child.output, "1\n" + panel_row(c.message, "Permission denied"));
    // Runs in the parent with its original rights, which may be needed to change modes and read
    // the files back.
    c.after(dir);
  }
}

}  // namespace
}  // namespace quindora
