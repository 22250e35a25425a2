// Runs a command on a pseudo-terminal of 80x25 whose other side answers like a terminal
// emulator does (cursor-position reports, each glyph one cell), reads all it writes, and
// writes how many bytes that was to a file:
//   on_terminal [--type TEXT] OUTFILE COMMAND [ARGS...]
// With --type, TEXT and Enter are typed each time the word "passphrase" shows anew (age
// asks its terminal for passphrases). Exits with the command's exit status (128 plus the
// signal when one ended it).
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

// Types a line each time a prompt's word shows anew, also one split across two reads.
class Typist {
 public:
  Typist(int master, std::string line) : master_(master), line_(std::move(line) + "\r") {}
  void take(const char* data, size_t size) {
    if (line_.size() == 1) return;
    tail_.append(data, size);
    for (size_t at = tail_.find(kPrompt); at != std::string::npos; at = tail_.find(kPrompt)) {
      if (::write(master_, line_.data(), line_.size()) < 0) return;
      tail_.erase(0, at + kPrompt.size());
    }
    if (tail_.size() > kPrompt.size()) tail_.erase(0, tail_.size() - kPrompt.size());
  }

 private:
  static inline const std::string kPrompt = "passphrase";
  int master_;
  std::string line_;
  std::string tail_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string typed;
  if (argc > 2 && std::string(argv[1]) == "--type") {
    typed = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: on_terminal [--type TEXT] OUTFILE COMMAND [ARGS...]\n");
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
  Typist typist(master, typed);
  long bytes = 0;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO once the program and its children closed the terminal
    bytes += n;
    answers.take(buf, static_cast<size_t>(n));
    typist.take(buf, static_cast<size_t>(n));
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
