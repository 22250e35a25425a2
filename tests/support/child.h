// Running test code in a forked child process, optionally as an unprivileged user, since
// permission bits stop nothing for root.
#pragma once

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace quindora::testing {

// The user and group that unprivileged checks run as.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// The words that run a program as user nobody when the test is root; none otherwise.
inline std::vector<std::string> as_nobody() {
  if (geteuid() != 0) return {};
  return {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
}

// What a child process reported: its exit status (or -1 when it did not exit) and what it
// wrote to its pipe.
struct ChildResult {
  int status = -1;
  std::string output;
};

// Runs `body` in a forked child, as user nobody when `unprivileged` (and the test runs as
// root; other users are unprivileged already). The child's text goes back through a pipe;
// status 0 means the body ran, 3 that dropping the privileges failed.
inline ChildResult run_in_child(const std::function<std::string()>& body, bool unprivileged) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (unprivileged && geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(kNogroup) != 0 || setuid(kNobody) != 0))
      _exit(3);
    const std::string text = body();
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) _exit(4);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  ChildResult result;
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) result.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  return result;
}

}  // namespace quindora::testing
