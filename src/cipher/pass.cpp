#include "cipher/pass.h"

#include <fcntl.h>
#include <signal.h>
#include <string.h>  // explicit_bzero, strerror
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "cipher/keystream.h"
#include "cipher/read_ahead.h"
#include "control/incomplete_output.h"

namespace quindora {

namespace {

constexpr std::string_view kCannotOpenInput = " Cannot open input file. ";
constexpr std::string_view kCannotOpenOutput = " Cannot open output file.";
constexpr std::string_view kCannotRead = " Cannot read input file. ";
constexpr std::string_view kCannotWrite = " Cannot write output file.";
// Fits the 39 cells the panel keeps for the reason.
constexpr std::string_view kSameFile = "It is the same file as the source";

constexpr int kStatusWidth = 27;
// The reason starts at cell 42 of the panel: after a 25-character message 16 blanks, and
// one fewer after the 26 characters of the write failure's, so the panel keeps 80 cells.
constexpr int kReasonStart = 41;
constexpr int kReasonWidth = 39;

int open_file(const std::string& name, int flags, mode_t mode = 0) {
  // The system would open the name only up to its first zero byte: a different file.
  if (name.find('\0') != std::string::npos) {
    errno = EINVAL;
    return -1;
  }
  int fd;
  do fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY, mode);
  while (fd < 0 && errno == EINTR);
  return fd;
}

bool write_all(int fd, const uint8_t* buf, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, buf, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    buf += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Closes `fd`; false when the system reports that data did not reach the file. A close
// interrupted by a signal has still released the descriptor on Linux, so it is not repeated.
bool close_file(int fd) {
  return ::close(fd) == 0 || errno == EINTR;
}

// The source, closed when the pass ends however it ends.
class Source {
 public:
  explicit Source(int fd) : fd_(fd) {}
  ~Source() {
    if (fd_ >= 0) ::close(fd_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The destination while it is written. A regular file that the pass cannot finish is
// removed again, found by its resolved path, and only while that path is still the file
// that was opened; the registry lets a signal handler do the same.
class Destination {
 public:
  explicit Destination(const std::string& name)
      : fd_(open_file(name, O_WRONLY | O_CREAT | O_TRUNC, 0666)) {
    if (fd_ >= 0) remember(name);
  }
  ~Destination() { discard(); }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

  // The file is complete: closes it and forgets it. False (with errno set) when the close
  // failed; the incomplete file is then removed.
  bool finish() {
    const int closing = fd_;
    fd_ = -1;
    if (!close_file(closing)) {
      const int error = errno;
      remove_incomplete();
      errno = error;
      return false;
    }
    forget();
    return true;
  }

  // The pass failed: closes the file and removes it when it is a regular one. Keeps errno.
  void discard() {
    if (fd_ < 0) return;
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    remove_incomplete();
    errno = error;
  }

 private:
  void remember(const std::string& name) {
    struct stat st {};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
    std::unique_ptr<char, decltype(&std::free)> resolved(realpath(name.c_str(), nullptr),
                                                         &std::free);
    path_ = resolved ? std::string(resolved.get()) : name;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    incomplete_output::set(path_.c_str());
  }

  void remove_incomplete() {
    if (path_.empty()) return;
    struct stat st {};
    if (lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_)
      ::unlink(path_.c_str());
    forget();
  }

  void forget() {
    if (path_.empty()) return;
    incomplete_output::clear();
    path_.clear();
  }

  int fd_;
  std::string path_;  // set while an unfinished regular file is to be removed on failure
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// While the pass writes, a file size limit must come back from write() as an error that
// the panel reports, not as the signal that would end the program with half a file.
class FileSizeSignalIgnored {
 public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    saved_ = sigaction(SIGXFSZ, &ignore, &old_) == 0;
  }
  ~FileSizeSignalIgnored() {
    if (saved_) sigaction(SIGXFSZ, &old_, nullptr);
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;

 private:
  struct sigaction old_ {};
  bool saved_ = false;
};

// A byte name as one printable line: control characters would act on the terminal.
std::string printable(const std::string& name) {
  std::string out = name;
  std::replace_if(
      out.begin(), out.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20 || c == 0x7F; },
      '?');
  return out;
}

// The panel's message as words for a line: without its padding and its full stop.
std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  const size_t last = text.find_last_not_of(" .");
  return first == std::string_view::npos ? std::string()
                                         : std::string(text.substr(first, last - first + 1));
}

// Shows the panel and, for the command line, leaves the line for standard error.
int fail(State& state, Console& con, std::string_view buf, const std::string& name,
         std::string_view reason, int arg) {
  if (arg != 0)
    state.failure =
        "quindora: " + trimmed(buf) + ": " + printable(name) + ": " + std::string(reason);
  return showerr(state, con, buf, reason, arg);
}

int fail_errno(State& state, Console& con, std::string_view buf, const std::string& name, int arg) {
  return fail(state, con, buf, name, strerror(errno), arg);
}

int fail_read(State& state, Console& con, const ReadBlock& block, int arg) {
  return fail(state, con, kCannotRead, state.namein, strerror(block.error), arg);
}

bool same_file(int source_fd, const std::string& nameout) {
  struct stat in {
  }, out{};
  if (fstat(source_fd, &in) != 0 || nameout.find('\0') != std::string::npos ||
      stat(nameout.c_str(), &out) != 0)
    return false;
  return in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace

void progress(Console& con, std::string_view buf) {
  highlight(con, buf, kBlue, kBrown);
  const int fill = kStatusWidth - static_cast<int>(buf.size());
  if (fill > 0) highlight(con, std::string(static_cast<size_t>(fill), ' '), kBlue, kBrown);
  con.cprintf("\n\r");
}

int showerr(State& state, Console& con, std::string_view buf, std::string_view text, int arg) {
  // A failure in the middle of the copy comes with the count's colours still set.
  con.textcolor(kStandardFore);
  con.textbackground(kStandardBack);
  con.clrscr();
  highlight(con, buf, kYellow, kRed);
  const int gap = std::max(kReasonStart - static_cast<int>(buf.size()), 1);
  highlight(con, std::string(static_cast<size_t>(gap), ' '), kYellow, kRed);
  state.doit = gap;
  highlight(con, text, kYellow, kRed);
  const int length = static_cast<int>(text.size());
  if (length < kReasonWidth)
    highlight(con, std::string(static_cast<size_t>(kReasonWidth - length), ' '), kYellow, kRed);
  state.doit = std::max(length, kReasonWidth);
  if (arg == 0) con.getch();
  return 1;
}

int Quindorall(State& state, Console& con, int arg) {
  unsigned long long count = 0;
  con.clrscr();
  Keystream key = derive_keystream(state.quindorall);
  BlockTransform transform(key, state.encrypt, state.unencrypt);
  const int loc = key.loc;
  explicit_bzero(&key, sizeof key);
  progress(con, " Opening source file");
  if (loc == 0) return 0;

  const Source in(open_file(state.namein, O_RDONLY));
  if (in.fd() < 0) return fail_errno(state, con, kCannotOpenInput, state.namein, arg);
  // The first block is read before the destination is touched, so a source that cannot
  // be read at all (a directory, a device error) leaves an existing destination intact.
  ReadAhead reader(in.fd(), transform, kPassBlock);
  ReadBlock block = reader.next();
  if (block.size < 0) return fail_read(state, con, block, arg);

  progress(con, " Opening destination file");
  // Opening the destination empties it, so the source would be gone before it is read.
  if (same_file(in.fd(), state.nameout))
    return fail(state, con, kCannotOpenOutput, state.nameout, kSameFile, arg);
  const FileSizeSignalIgnored file_size_signal;
  Destination out(state.nameout);
  if (!out.is_open()) return fail_errno(state, con, kCannotOpenOutput, state.nameout, arg);

  progress(con, " Processing data");
  const int x = con.wherex() + 14;
  const int y = con.wherey();
  progress(con, " Data Bytes :");
  con.textbackground(kBrown);
  con.textcolor(kBlue);
  while (block.size > 0) {
    if (!write_all(out.fd(), block.data, static_cast<size_t>(block.size))) {
      out.discard();
      return fail_errno(state, con, kCannotWrite, state.nameout, arg);
    }
    // Once per block; the last print shows the exact total, over every earlier one.
    count += static_cast<unsigned long long>(block.size);
    con.gotoxy(x, y);
    con.cprintf("%llu", count);
    block = reader.next();
    if (block.size < 0) {
      out.discard();
      return fail_read(state, con, block, arg);
    }
  }
  // Closed before the closing lines, which must not stand on a file that failed to close.
  if (!out.finish()) return fail_errno(state, con, kCannotWrite, state.nameout, arg);

  con.cputs("\r\n");
  progress(con, " .-=) Hit a Key (=-.");
  progress(con, " +                 +");
  if (arg == 0) con.getch();
  return 0;
}

}  // namespace quindora
