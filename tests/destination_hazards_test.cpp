// The destination against what users and other processes do around it: a folder on the way
// swapped for a link while root writes, a link another user plants in a sticky folder, sealed files
// that are refused, signals at any moment, attributes and ACLs, a bind-mounted file, a folder that
// cannot be flushed, and a terminal description that is no file. The real binary runs each case.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sealed_fixtures.h"
#include "support/child.h"
#include "support/expected_bytes.h"
#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::as_nobody;
using testing::entries;
using testing::random_bytes;
using testing::read_file;
using testing::run_with_pipes;
using testing::TempDir;
using testing::write_file;
using Names = std::vector<std::string>;

const std::string kBinary = QUINDORA_BINARY;
const std::string kOld = "valuable contents that were there before the pass";

struct stat stat_of(const std::string& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st;
}

// The output of a shell command, "" when it failed.
std::string shell_output(const std::string& command) {
  std::string out;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return out;
  char buf[512];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  return pclose(pipe) == 0 ? out : "";
}

// A user who owns a folder on the way swaps it with a link to root's folder again and again
// (renameat2 with RENAME_EXCHANGE) while root replaces a file in it. Each pass may land in
// either folder, but always wholly in one: root's file stays root's, with its mode, no name
// is added to root's folder, and no temporary file is left anywhere.
TEST(FolderSwap, RootWritesIntoOneFolderWholeAndLeavesNothingBehind) {
  if (geteuid() != 0) GTEST_SKIP() << "the race is root's: a user's folder, root's pass";
  TempDir dir;
  const std::string victim = dir / "victim", home = dir / "home";
  ASSERT_EQ(mkdir(victim.c_str(), 0755), 0);
  write_file(victim + "/file", kOld);
  chmod((victim + "/file").c_str(), 0600);
  ASSERT_EQ(mkdir(home.c_str(), 0755), 0);
  ASSERT_EQ(mkdir((home + "/dir").c_str(), 0755), 0);
  write_file(home + "/dir/file", kOld);
  ASSERT_EQ(symlink(victim.c_str(), (home + "/link").c_str()), 0);
  for (const std::string& path : {home, home + "/dir", home + "/dir/file"})
    ASSERT_EQ(lchown(path.c_str(), testing::kNobody, testing::kNogroup), 0);
  ASSERT_EQ(lchown((home + "/link").c_str(), testing::kNobody, testing::kNogroup), 0);
  write_file(dir / "in", random_bytes(4096, 5));

  const pid_t swapper = fork();
  if (swapper == 0) {
    if (setgid(testing::kNogroup) != 0 || setuid(testing::kNobody) != 0) _exit(3);
    for (;;)
      renameat2(AT_FDCWD, (home + "/dir").c_str(), AT_FDCWD, (home + "/link").c_str(),
                RENAME_EXCHANGE);
  }
  int succeeded = 0;
  for (int pass = 0; pass < 200; ++pass) {
    const auto result = run_with_pipes({kBinary, "/e", dir / "in", home + "/dir/file", "pw"}, "");
    succeeded += result.status.code == 0 ? 1 : 0;
  }
  kill(swapper, SIGKILL);
  waitpid(swapper, nullptr, 0);

  EXPECT_GT(succeeded, 0);
  const struct stat root_file = stat_of(victim + "/file");
  EXPECT_EQ(root_file.st_uid, 0u) << "root's file was given to the user";
  EXPECT_EQ(root_file.st_mode & 07777, 0600u);
  EXPECT_EQ(entries(victim), Names{"file"});
  EXPECT_EQ(entries(dir.path()), (Names{"home", "in", "victim"}));
  // Whichever of the two names is the folder now, it holds the user's file and no other.
  const std::string folder = S_ISDIR(stat_of(home + "/dir").st_mode) ? "/dir" : "/link";
  EXPECT_EQ(entries(home + folder), Names{"file"});
  EXPECT_EQ(stat_of(home + folder + "/file").st_uid, testing::kNobody);
}

// Sets a kernel setting (a name under /proc/sys) for the test's time and puts back the value
// it had.
class KernelSetting {
 public:
  KernelSetting(const std::string& name, const std::string& value) : path_("/proc/sys/" + name) {
    const std::optional<std::string> before = read_file(path_);
    if (!before || !put(value)) {
      reason_ = std::strerror(errno);
      return;
    }
    before_ = *before;
    applied_ = read_file(path_) == value + "\n";
    if (!applied_) reason_ = "the value did not take";
  }
  ~KernelSetting() {
    if (!before_.empty()) put(before_);
  }
  KernelSetting(const KernelSetting&) = delete;
  KernelSetting& operator=(const KernelSetting&) = delete;

  bool applied() const { return applied_; }
  const std::string& reason() const { return reason_; }

 private:
  bool put(const std::string& value) const {
    const int fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written =
        write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
    close(fd);
    return written;
  }

  std::string path_, before_, reason_;
  bool applied_ = false;
};

// In a sticky folder that everyone may write in (as /tmp), another user plants a link named
// as root's destination and takes it away again, in a loop, while root writes that name 200
// times. The kernel follows no link there that is not root's (fs.protected_symlinks): every
// pass writes into the sticky folder or is refused, and root's folder behind the link keeps
// its file byte for byte and gets nothing new, whether the link points at a file or at a
// name that is not there.
TEST(StickyFolderLink, CannotRedirectRootsPass) {
  if (geteuid() != 0) GTEST_SKIP() << "the race is root's: another user's link, root's pass";
  const KernelSetting protect("fs/protected_symlinks", "1");
  if (!protect.applied()) GTEST_SKIP() << "cannot set fs.protected_symlinks: " << protect.reason();
  for (const bool dangling : {false, true}) {
    SCOPED_TRACE(dangling ? "a dangling link" : "a link to root's file");
    TempDir dir;
    const std::string sticky = dir / "sticky", secret = dir / "secret", out = sticky + "/out";
    ASSERT_EQ(mkdir(sticky.c_str(), 0700), 0);
    ASSERT_EQ(chmod(sticky.c_str(), 01777), 0);
    ASSERT_EQ(mkdir(secret.c_str(), 0700), 0);
    const Names kept = dangling ? Names{} : Names{"precious"};
    if (!dangling) {
      write_file(secret + "/precious", kOld);
      ASSERT_EQ(chmod((secret + "/precious").c_str(), 0600), 0);
    }
    const std::string target = secret + (dangling ? "/planted" : "/precious");
    write_file(dir / "in", random_bytes(4096, 6));

    const pid_t planter = fork();
    if (planter == 0) {
      if (setgid(testing::kNogroup) != 0 || setuid(testing::kNobody) != 0) _exit(3);
      for (;;) {
        symlink(target.c_str(), out.c_str());
        unlink(out.c_str());
      }
    }
    int written = 0, redirected = 0;
    for (int pass = 0; pass < 200; ++pass) {
      unlink(out.c_str());  // root's file of the pass before, so that the link can come again
      const auto result = run_with_pipes({kBinary, "/e", dir / "in", out, "pw"}, "");
      written += result.status.code == 0 ? 1 : 0;
      if (entries(secret) != kept || (!dangling && read_file(secret + "/precious") != kOld)) {
        ++redirected;
        for (const std::string& name : entries(secret)) unlink((secret + "/" + name).c_str());
        if (!dangling) {
          write_file(secret + "/precious", kOld);
          chmod((secret + "/precious").c_str(), 0600);
        }
      }
    }
    kill(planter, SIGKILL);
    waitpid(planter, nullptr, 0);

    EXPECT_EQ(redirected, 0) << "passes that wrote behind the link, of 200";
    EXPECT_GT(written, 0) << "no pass wrote into the sticky folder: the test shows nothing";
    if (!dangling) {
      const struct stat precious = stat_of(secret + "/precious");
      EXPECT_EQ(precious.st_uid, 0u);
      EXPECT_EQ(precious.st_mode & 07777, 0600u);
    }
    for (const std::string& name : entries(sticky))
      EXPECT_EQ(name, "out") << "a temporary file was left in the sticky folder";
  }
}

// A sealed file that does not open never touches the destination, whatever its kind: one
// with two hard links and a writable file in a folder that takes no new file (both written
// in place when a pass succeeds), and a name that does not exist yet.
TEST(RefusedSealedFile, LeavesEveryDestinationAsItWas) {
  const std::string plain = random_bytes(3 * testing::kChunk / 2, 8);
  const std::string good = testing::seal_text(plain, "pw").output;
  auto with = [&good](size_t at, char byte) {
    std::string changed = good;
    changed[at] = byte;
    return changed;
  };
  struct Refusal {
    const char* name;
    std::string bytes;
    std::string sequence;
    std::string reason;
  };
  const Refusal refusals[] = {
      {"wrong sequence", good, "px", "Wrong sequence, or the file was changed"},
      {"unknown version", with(sealed::format::kVersionAt, 2), "pw",
       "Not a sealed file of a known version"},
      {"cost out of bounds", with(sealed::format::kPassesAt, 0), "pw",
       "Its key would cost too much to compute"},
      {"the header only", good.substr(0, testing::kHeader), "pw",
       "The file is damaged or cut short"},
      {"MAC changed",
       with(sealed::format::kMacAt, static_cast<char>(good[sealed::format::kMacAt] ^ 1)), "pw",
       "Wrong sequence, or the file was changed"},
  };
  struct Destination {
    const char* name;
    std::function<std::string(const TempDir&)> make;  // the destination's name
    bool unprivileged;
  };
  const Destination destinations[] = {
      {"two hard links", [](const TempDir& d) { return testing::hard_linked_file(d, kOld); },
       false},
      {"a writable file in a folder that takes no new file",
       [](const TempDir& d) { return testing::file_in_locked_folder(d, kOld); }, true},
      {"a new name", [](const TempDir& d) { return d / "new"; }, false},
  };
  for (const Destination& destination : destinations) {
    for (const Refusal& refusal : refusals) {
      SCOPED_TRACE(std::string(destination.name) + ": " + refusal.name);
      TempDir dir;
      write_file(dir / "in", refusal.bytes);
      chmod((dir / "in").c_str(), 0644);
      const std::string out = destination.make(dir);
      const Names before = entries(dir.path());
      const auto before_inner = entries(dir / "locked");
      const std::optional<std::string> old = read_file(out);
      std::vector<std::string> args = destination.unprivileged ? as_nobody() : Names{};
      args.insert(args.end(), {kBinary, "/u", dir / "in", out, refusal.sequence});
      const auto result = run_with_pipes(args, "");
      EXPECT_EQ(result.status.code, 1);
      EXPECT_EQ(result.err, "quindora: Cannot open sealed file: " + (dir / "in") + ": " +
                                refusal.reason + "\n");
      EXPECT_EQ(read_file(out), old) << "the destination is byte for byte as it was";
      EXPECT_EQ(entries(dir.path()), before);
      EXPECT_EQ(entries(dir / "locked"), before_inner) << "no temporary file";
    }
  }
}

// SIGTERM at a random moment of many short passes, the start of the pass included: every
// temporary file is removed, whatever the moment. The passes run eight at a time.
TEST(SignalDuringPass, LeavesNoTemporaryFile) {
  TempDir dir;
  write_file(dir / "in", random_bytes(64 * 1024, 9));
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> delay_us(0, 4000);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int ended_by_signal = 0;
  for (int round = 0; round < 60; ++round) {
    std::vector<pid_t> passes;
    for (int i = 0; i < 8; ++i)
      passes.push_back(testing::start({kBinary, "/e", dir / "in", dir / "out", "pw"}, null, null));
    for (const pid_t pid : passes) {
      usleep(static_cast<useconds_t>(delay_us(random) / 8));
      kill(pid, SIGTERM);
    }
    for (const pid_t pid : passes) ended_by_signal += testing::wait_code(pid) != 0 ? 1 : 0;
  }
  close(null);
  EXPECT_GT(ended_by_signal, 0) << "no pass was interrupted: the test shows nothing";
  for (const std::string& name : entries(dir.path()))
    EXPECT_TRUE(name == "in" || name == "out") << name << " was left behind";
}

// SIGTERM the moment the rename has put the new file in place: the program still ends by
// the signal, and its line says that the destination was written, which it is, whole.
TEST(SignalAfterRename, SaysTheDestinationWasWritten) {
  TempDir dir;
  const std::string plain = random_bytes(64 * 1024, 10);
  write_file(dir / "in", plain);
  write_file(dir / "out", kOld);
  const auto result =
      run_with_pipes({kBinary, "/e", dir / "in", dir / "out", "pw"}, "",
                     {std::string("LD_PRELOAD=") + QUINDORA_FILE_FAULTS,
                      "QUINDORA_TERM_AFTER_RENAME=1", "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(result.status.signal, SIGTERM);
  EXPECT_EQ(result.err, "quindora: interrupted, but the destination was already written\n");
  EXPECT_TRUE(read_file(dir / "out") == testing::shifted(plain, "pw", Direction::kEncrypt));
  EXPECT_EQ(entries(dir.path()), (Names{"in", "out"}));
}

// The replaced file keeps its ACL (a group denied, a named user allowed) and its user
// attributes; a folder's default ACL gives a replaced file without one nothing new. Where
// the new file cannot be given the old one's owner (a user replacing root's file in a folder
// of its own), the file is written in place and so keeps all of it.
TEST(ReplacedFile, KeepsItsAclAndAttributes) {
  struct Case {
    const char* name;
    std::string prepare;  // shell commands in the folder: `out` is the destination
    bool unprivileged;
    bool replaced;  // a new file took the name (else written in place)
  };
  const Case cases[] = {
      {"ACL and user attributes",
       "chmod 0640 out && setfacl -m g::---,u:nobody:r-- out && setfattr -n user.note -v kept out "
       "&& setfattr -n user.other -v 0x00ff out",
       false, true},
      {"default ACL of the folder, none on the file",
       "setfacl -d -m u:nobody:rwx,g::rwx,o::rwx . && chmod 0600 out", false, true},
      {"the owner cannot be kept: written in place",
       "chmod 0666 out && setfacl -m u:daemon:rw- out && setfattr -n user.note -v kept out", true,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.unprivileged && geteuid() != 0) continue;
    TempDir dir;
    write_file(dir / "in", "plain text");
    chmod((dir / "in").c_str(), 0644);
    write_file(dir / "out", kOld);
    if (shell_output("cd '" + dir.path() + "' && " + c.prepare + " && echo ok") != "ok\n")
      GTEST_SKIP() << "the file system takes no ACL or user attributes here";
    const std::string show = "cd '" + dir.path() + "' && getfacl -c out && getfattr -d -m - out";
    const std::string before = shell_output(show);
    ASSERT_FALSE(before.empty());
    const ino_t inode = stat_of(dir / "out").st_ino;
    std::vector<std::string> args = c.unprivileged ? as_nobody() : Names{};
    args.insert(args.end(), {kBinary, "/e", dir / "in", dir / "out", "pw"});
    const auto result = run_with_pipes(args, "");
    EXPECT_EQ(result.status.code, 0) << result.err;
    EXPECT_TRUE(read_file(dir / "out") ==
                testing::shifted("plain text", "pw", Direction::kEncrypt));
    EXPECT_EQ(stat_of(dir / "out").st_ino != inode, c.replaced);
    EXPECT_EQ(shell_output(show), before);
    EXPECT_EQ(entries(dir.path()), (Names{"in", "out"}));
  }
}

// A file bind-mounted over another cannot be renamed over: it is written in place, as a
// file with two links is.
TEST(BindMountedDestination, IsWrittenInPlace) {
  TempDir dir;
  write_file(dir / "backing", kOld);
  write_file(dir / "out", "");
  if (mount((dir / "backing").c_str(), (dir / "out").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "cannot bind-mount here: " << std::strerror(errno);
  write_file(dir / "in", "plain text");
  const auto result = run_with_pipes({kBinary, "/e", dir / "in", dir / "out", "pw"}, "");
  const std::string expected = testing::shifted("plain text", "pw", Direction::kEncrypt);
  EXPECT_EQ(result.status.code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(read_file(dir / "out") == expected);
  EXPECT_EQ(entries(dir.path()), (Names{"backing", "in", "out"}));
  umount2((dir / "out").c_str(), MNT_DETACH);
  EXPECT_TRUE(read_file(dir / "backing") == expected) << "the mounted file itself was written";
}

// A folder its owner may write in but not list: the pass works in it all the same; only
// the flush of the folder, which needs it open for reading, is left out.
TEST(UnreadableFolder, StillTakesTheReplacement) {
  if (geteuid() != 0) GTEST_SKIP() << "the folder is made user nobody's";
  TempDir dir;
  const std::string folder = dir / "drop";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  write_file(folder + "/out", kOld);
  write_file(dir / "in", "plain text");
  chmod((dir / "in").c_str(), 0644);
  ASSERT_EQ(chown((folder + "/out").c_str(), testing::kNobody, testing::kNogroup), 0);
  ASSERT_EQ(chown(folder.c_str(), testing::kNobody, testing::kNogroup), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0300), 0);
  const ino_t inode = stat_of(folder + "/out").st_ino;
  std::vector<std::string> args = as_nobody();
  args.insert(args.end(), {kBinary, "/e", dir / "in", folder + "/out", "pw"});
  const auto result = run_with_pipes(args, "");
  EXPECT_EQ(result.status.code, 0) << result.err;
  chmod(folder.c_str(), 0700);
  EXPECT_TRUE(read_file(folder + "/out") ==
              testing::shifted("plain text", "pw", Direction::kEncrypt));
  EXPECT_NE(stat_of(folder + "/out").st_ino, inode) << "replaced, not written in place";
  EXPECT_EQ(entries(folder), Names{"out"});
}

// The file is in place, but its folder could not be flushed: status 1 and one line that
// says so; the file holds the data.
TEST(FolderFlushFails, IsAFailureThatSaysTheFileMayNotSurviveACrash) {
  TempDir dir;
  write_file(dir / "in", "plain text");
  write_file(dir / "out", kOld);
  const auto result =
      run_with_pipes({kBinary, "/e", dir / "in", dir / "out", "pw"}, "",
                     {std::string("LD_PRELOAD=") + QUINDORA_FILE_FAULTS,
                      "QUINDORA_FOLDER_SYNC_FAILS=1", "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(result.status.code, 1);
  EXPECT_EQ(result.err, "quindora: written, but it may not survive a crash: " + (dir / "out") +
                            ": Input/output error\n");
  EXPECT_TRUE(read_file(dir / "out") == testing::shifted("plain text", "pw", Direction::kEncrypt));
  EXPECT_EQ(entries(dir.path()), (Names{"in", "out"}));
}

// A terminal description that is a FIFO would hold the terminfo library's open() for good:
// the program does without it, with its built-in keys.
TEST(TerminfoEntry, ThatIsAFifoDoesNotStopTheProgram) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "x").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo((dir / "x/xfifo").c_str(), 0644), 0);
  write_file(dir / "in", "plain text");
  testing::PtyRun::Options options;
  options.env = {"TERM=xfifo", "TERMINFO=" + dir.path()};
  testing::PtyRun run({kBinary, "/e", dir / "in", dir / "out", "pw"}, options);
  const auto status = run.wait_exit(5000);
  EXPECT_FALSE(status.timed_out);
  EXPECT_EQ(status.shell_status(), 0);
  EXPECT_TRUE(read_file(dir / "out") == testing::shifted("plain text", "pw", Direction::kEncrypt));
}

}  // namespace
}  // namespace quindora
