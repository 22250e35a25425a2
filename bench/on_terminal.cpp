// Runs a command on a pseudo-terminal of 80x25 whose other side answers like a terminal
// emulator does (cursor-position reports, each glyph one cell), reads all it writes, and
// writes how many bytes that was to a file:
//   on_terminal OUTFILE COMMAND [ARGS...]
// Exits with the command's exit status (128 plus the signal when one ended it).
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

// Answers each ESC [ 6 n found in the output, also one split across two reads; the
// probe asks three times in a row, one cell further each time.
class Answers {
 public:
  explicit Answers(int master) : master_(master) {}
  void take(const char* data, size_t size) {
    tail_.append(data, size);
    for (size_t at = tail_.find(kRequest); at != std::string::npos; at = tail_.find(kRequest)) {
      const std::string answer = "\x1b[1;" + std::to_string(1 + asked_++ % 3) + "R";
      if (::write(master_, answer.data(), answer.size()) < 0) return;
      tail_.erase(0, at + kRequest.size());
    }
    if (tail_.size() > kRequest.size()) tail_.erase(0, tail_.size() - kRequest.size());
  }

 private:
  static inline const std::string kRequest = "\x1b[6n";
  int master_;
  std::string tail_;
  long asked_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: on_terminal OUTFILE COMMAND [ARGS...]\n");
    return 2;
  }
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
  if (pid < 0) return 2;
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  Answers answers(master);
  long bytes = 0;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program and its children closed the terminal
    bytes += n;
    answers.take(buf, static_cast<size_t>(n));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (FILE* out = std::fopen(argv[1], "w")) {
    std::fprintf(out, "%ld\n", bytes);
    std::fclose(out);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
