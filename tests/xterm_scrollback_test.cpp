// The real program in a real xterm on a virtual X display (Xvfb): xterm takes saved lines
// back onto its screen when its window grows, and a shrink and a grow of the window while
// the dialog runs must leave every line from before the program in its scrollback. The
// keys and the resizes come through the X server (xdotool), as a user's would; xterm's
// print-immediate action writes its saved lines and screen to a file to be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/pty_run.h"

namespace quindora {
namespace {

using testing::read_file;
using testing::TempDir;

bool installed(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

// Polls `ready` every 50 ms for up to `timeout_ms`.
bool eventually(const std::function<bool()>& ready, int timeout_ms = 10000) {
  for (int waited = 0; waited < timeout_ms; waited += 50) {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ready();
}

// A process started for the test, ended with it.
class Started {
 public:
  Started(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = testing::start(args, null, null, env);
    close(null);
  }
  ~Started() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

 private:
  pid_t pid_ = -1;
};

int run(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const int code = testing::wait_code(testing::start(args, null, null, env));
  close(null);
  return code;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

class XtermScrollback : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xterm", "/usr/bin/xdotool"})
      if (!installed(tool))
        GTEST_SKIP() << tool << " is not installed (Debian's xvfb, xterm and xdotool)";
  }

  // xterm's saved lines and screen, as its print-immediate action writes them.
  std::string print_xterm(const std::vector<std::string>& env) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      if (entry.path().filename().string().starts_with("print")) std::filesystem::remove(entry);
    run({"/usr/bin/xdotool", "key", "F12"}, env);
    std::string printed;
    eventually([&] {
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with("print"))
          printed = read_file(entry.path().string()).value_or("");
      return !printed.empty() && printed.back() == '\n';
    });
    return printed;
  }

  bool xterm_shows(const std::vector<std::string>& env, const std::string& text) {
    return eventually([&] { return print_xterm(env).find(text) != std::string::npos; });
  }

  TempDir dir;
};

TEST_F(XtermScrollback, ShrinkAndGrowDuringTheDialogKeepEveryEarlierLine) {
  // A display of its own: Xvfb picks a free number and writes it out.
  Started xvfb({"/bin/sh", "-c",
                "exec /usr/bin/Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>\"$0\"",
                dir / "display"},
               {});
  std::string display;
  ASSERT_TRUE(eventually([&] {
    display = read_file(dir / "display").value_or("");
    return !display.empty() && display.back() == '\n';
  })) << "Xvfb did not start";
  display.pop_back();
  const std::vector<std::string> env = {"DISPLAY=:" + display};

  testing::write_file(dir / "session",
                      "echo \"$WINDOWID\" > \"$1/window\"\n"
                      "i=1; while [ $i -le 30 ]; do echo \"earlier line $i\"; i=$((i+1)); done\n"
                      "\"$2\"\n"
                      "echo ended > \"$1/ended\"\n"
                      "exec sleep 60\n");
  Started xterm({"/usr/bin/xterm", "-geometry", "100x40", "-xrm",
                 "XTerm*printFileImmediate: " + dir / "print", "-xrm",
                 "XTerm*printOptsImmediate: 10",  // the saved lines and the screen
                 "-xrm", "XTerm*VT100.translations: #override <Key>F12: print-immediate()", "-e",
                 "/bin/sh", dir / "session", dir.path(), QUINDORA_BINARY},
                env);
  std::string window;
  ASSERT_TRUE(eventually([&] {
    window = read_file(dir / "window").value_or("");
    return window.size() > 1 && window.back() == '\n';
  })) << "xterm did not start";
  window.pop_back();
  // Keys go where the pointer is: no window manager gives the focus.
  run({"/usr/bin/xdotool", "mousemove", "--window", window, "20", "20"}, env);
  ASSERT_TRUE(xterm_shows(env, "Hit [ESC]")) << print_xterm(env);
  run({"/usr/bin/xdotool", "key", "space"}, env);
  ASSERT_TRUE(xterm_shows(env, "From :=>")) << print_xterm(env);

  for (const char* rows : {"14", "40", "10", "45"}) {
    run({"/usr/bin/xdotool", "windowsize", "--usehints", window, "100", rows}, env);
    ASSERT_TRUE(xterm_shows(env, "From :=>")) << "repainted at " << rows << " rows";
  }
  run({"/usr/bin/xdotool", "key", "Escape"}, env);
  ASSERT_TRUE(eventually([&] { return read_file(dir / "ended").has_value(); }, 20000));

  const std::vector<std::string> printed = lines_of(print_xterm(env));
  auto next = printed.begin();
  int kept = 0;
  std::string lost;
  for (int i = 1; i <= 30; ++i) {
    const std::string line = "earlier line " + std::to_string(i);
    const auto found = std::find(next, printed.end(), line);
    if (found == printed.end()) {
      lost += " " + std::to_string(i);
      continue;
    }
    next = found + 1;
    ++kept;
  }
  std::printf("xterm kept %d of the 30 earlier lines in its scrollback\n", kept);
  EXPECT_EQ(kept, 30) << "lost in order:" << lost;
  EXPECT_TRUE(std::any_of(next, printed.end(), [](const std::string& line) {
    return line.find("Did you remember your password?") != std::string::npos;
  })) << "the farewell screen stays below them";
}

}  // namespace
}  // namespace quindora
