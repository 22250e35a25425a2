// Debian's `age`, the peer implementation of the format, driven as a user drives it: it
// reads passphrases from its terminal only, so it runs on a pseudo-terminal here.
#pragma once

#include <termios.h>

#include <string>
#include <vector>

#include "support/pty_run.h"

namespace quindora::testing {

constexpr const char* kAgeTool = "/usr/bin/age";

// age's prompts, each answered with `passphrase` and Enter. True when age ended with 0.
inline bool run_age(std::vector<std::string> args, const std::vector<std::string>& prompts,
                    const std::string& passphrase) {
  args.insert(args.begin(), kAgeTool);
  PtyRun run(args);
  for (const std::string& prompt : prompts) {
    if (!run.wait_for_text(prompt, 20000)) return false;
    // age reads a whole line with echo off: typing before that would show.
    if (!run.wait_until([&run] { return (run.terminal_settings().c_lflag & ECHO) == 0; }))
      return false;
    // A line typed early waits in the terminal for age's next read.
    run.send(passphrase + "\r");
  }
  return run.wait_exit(60000).shell_status() == 0;
}

// age -p (and -a): seals `in` into `out` with the passphrase, typed twice.
inline bool age_seal_file(const std::string& in, const std::string& out,
                          const std::string& passphrase, bool armor = false) {
  std::vector<std::string> args = {"-p", "-o", out, in};
  if (armor) args.insert(args.begin(), "-a");
  return run_age(args, {"Enter passphrase", "Confirm passphrase"}, passphrase);
}

// age -d: opens `in` into `out`.
inline bool age_open_file(const std::string& in, const std::string& out,
                          const std::string& passphrase) {
  return run_age({"-d", "-o", out, in}, {"Enter passphrase"}, passphrase);
}

}  // namespace quindora::testing
