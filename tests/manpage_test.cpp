// The manual page: it renders cleanly in the formatters users have, says what the program
// really returns, and `cmake --install` puts it and the program where man and the shell
// look for them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "support/files.h"

extern char** environ;

namespace quindora {
namespace {

namespace fs = std::filesystem;

const std::string kPage = std::string(QUINDORA_SOURCE_DIR) + "/doc/quindora.1";

// The whole file, or an empty text when it cannot be read.
std::string read_file(const fs::path& path) {
  return quindora::testing::read_file(path).value_or("");
}

struct Result {
  int status = -1;  // the exit status, or -1 when the command did not exit normally
  std::string out;
  std::string err;
};

// The strings as the null-terminated array of pointers that exec takes.
std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> out(strings.size() + 1, nullptr);
  std::transform(strings.begin(), strings.end(), out.begin(),
                 [](std::string& s) { return s.data(); });
  return out;
}

// Runs a command without a shell, with `extra_env` added to the environment, standard
// input empty and the two output streams caught in files.
Result run(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) {
  quindora::testing::TempDir dir;
  const std::string out_path = dir / "out";
  const std::string err_path = dir / "err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0600);

  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> env = pointers(env_strings);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs = pointers(args);

  Result result;
  pid_t pid = 0;
  const int rc =
      posix_spawnp(&pid, args[0].c_str(), &actions, nullptr, arg_ptrs.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << args[0] << ": " << strerror(rc);
    return result;
  }
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

// The page as man shows it on an 80-column terminal in the given locale.
Result render(const std::string& locale) {
  return run({"man", "--warnings", "-l", kPage}, {"LC_ALL=" + locale, "MANWIDTH=80"});
}

TEST(ManPage, GroffFindsNothingToWarnAbout) {
  const Result r = run({"groff", "-man", "-ww", "-z", kPage});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
}

// Readers in a UTF-8 locale get the PC glyphs, in the C locale their ASCII forms: both
// must format without a warning and keep to the terminal's width.
TEST(ManPage, ManRendersItCleanlyInEveryLocale) {
  for (const std::string locale : {"C.UTF-8", "C"}) {
    const Result r = render(locale);
    EXPECT_EQ(r.status, 0) << locale;
    EXPECT_EQ(r.err, "") << locale;
    std::istringstream lines(r.out);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      // Count characters, not bytes: UTF-8 quotes and bullets take one column each.
      const auto columns =
          std::count_if(line.begin(), line.end(), [](char c) { return (c & 0xC0) != 0x80; });
      EXPECT_LE(columns, 80) << locale << " line " << number << ": " << line;
    }
  }
}

TEST(ManPage, HasTheSectionsUsersLookFor) {
  const std::string page = render("C.UTF-8").out;
  for (const char* heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "EXIT STATUS",
                              "ENVIRONMENT", "FILES", "SECURITY", "EXAMPLES", "SEE ALSO"}) {
    EXPECT_NE(page.find("\n" + std::string(heading) + "\n"), std::string::npos) << heading;
  }
  // Both forms of the command, each on a line of its own.
  EXPECT_NE(page.find("\n       quindora\n"), std::string::npos);
  EXPECT_NE(page.find("\n       quindora mode source destination sequence\n"), std::string::npos);
}

// The statuses the page lists are the ones the program returns, and no others.
TEST(ManPage, ExitStatusesAreTheProgramsOwn) {
  const std::string page = render("C.UTF-8").out;
  const size_t from = page.find("\nEXIT STATUS\n");
  ASSERT_NE(from, std::string::npos);
  const std::string section = page.substr(from, page.find("\nENVIRONMENT\n", from) - from);
  // Each status opens a line of its own at the paragraph indent, its text beside it.
  std::set<int> listed;
  std::istringstream lines(section);
  for (std::string line; std::getline(lines, line);) {
    const std::string indent(7, ' ');
    if (!line.starts_with(indent) || line.size() <= indent.size()) continue;
    const size_t digits = line.find_first_not_of("0123456789", indent.size());
    if (digits > indent.size() && digits < line.size() && line[digits] == ' ')
      listed.insert(std::stoi(line.substr(indent.size(), digits - indent.size())));
  }
  EXPECT_EQ(listed, (std::set<int>{kExitDone, kExitFailed, kExitUsage}));
  EXPECT_NE(section.find("128+N"), std::string::npos) << "the statuses after a signal";
}

// The page's sentences, each on one line: rendered wide, so that hardly a word is broken,
// its lines joined and cut after each full stop that ends a sentence.
std::vector<std::string> sentences() {
  const Result r = run({"man", "-l", kPage}, {"LC_ALL=C.UTF-8", "MANWIDTH=400"});
  std::string text;
  bool blank = false;
  for (const char c : r.out) {
    const bool space = c == ' ' || c == '\n';
    if (space && blank) continue;
    text += space ? ' ' : c;
    blank = space;
  }
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at = text.find(". "); at != std::string::npos; at = text.find(". ", at + 2)) {
    out.push_back(text.substr(from, at + 1 - from));
    from = at + 2;
  }
  return out;
}

// The bytes the program writes for `plain` in `mode` under `sequence`.
std::string pass_output(const std::string& mode, const std::string& plain,
                        const std::string& sequence) {
  quindora::testing::TempDir dir;
  quindora::testing::write_file(dir / "plain", plain);
  const Result r = run({QUINDORA_BINARY, mode, dir / "plain", dir / "out", sequence});
  EXPECT_EQ(r.status, 0) << mode << ": " << r.err;
  return read_file(dir / "out");
}

// A sentence that says what holds for one format only names it: the program writes the
// classic format and sealed (age) files, and what is true of one is false of the other.
TEST(ManPage, SentencesAboutOneFormatNameItAndHoldForIt) {
  const std::string plain(1000, '\0');
  const std::string sequence = "seven b";
  const std::string classic = pass_output("/e", plain, sequence);
  const std::string sealed = pass_output("/s", plain, sequence);
  // The classic format: the same length, nothing added, each byte shifted by a key that
  // repeats with the sequence's length; a sealed file is longer and begins with a header.
  bool repeats = classic.size() == plain.size();
  for (size_t i = sequence.size(); repeats && i < classic.size(); ++i)
    repeats = classic[i] == classic[i - sequence.size()];
  ASSERT_TRUE(repeats) << "the classic format is a byte shift of the source's length";
  ASSERT_GT(sealed.size(), plain.size());
  ASSERT_EQ(sealed.rfind("age-encryption.org/v1\n", 0), 0u) << "a sealed file has a header";
  // A wrong sequence: a classic file gives bytes of the same length, a sealed one refuses.
  quindora::testing::TempDir dir;
  quindora::testing::write_file(dir / "classic", classic);
  quindora::testing::write_file(dir / "sealed", sealed);
  const Result classic_wrong = run({QUINDORA_BINARY, "/u", dir / "classic", dir / "c", "other"});
  EXPECT_EQ(classic_wrong.status, 0);
  EXPECT_EQ(read_file(dir / "c").size(), plain.size());
  EXPECT_EQ(run({QUINDORA_BINARY, "/u", dir / "sealed", dir / "s", "other"}).status, 1);

  const struct {
    const char* says;    // words of the sentence
    const char* format;  // the format it holds for, which it must name
  } claims[] = {
      {"exactly the length of the source", "classic"},
      {"no header", "classic"},
      {"keyed byte shift", "classic"},
      {"tells a wrong sequence from the right one", "classic"},
  };
  const std::vector<std::string> page = sentences();
  for (const auto& claim : claims) {
    int found = 0;
    for (const std::string& sentence : page) {
      if (sentence.find(claim.says) == std::string::npos) continue;
      ++found;
      EXPECT_NE(sentence.find(claim.format), std::string::npos)
          << "names no " << claim.format << " format: " << sentence;
    }
    EXPECT_GT(found, 0) << "the page no longer says \"" << claim.says << "\"";
  }
}

// The targets of the Markdown links and pictures in `text` that name a file: no anchor, no
// address with a scheme.
std::vector<std::string> relative_links(const std::string& text) {
  std::vector<std::string> links;
  for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
    const size_t end = text.find(')', at);
    const std::string target = text.substr(at + 2, end - at - 2);
    if (!target.empty() && target[0] != '#' && target.find("://") == std::string::npos)
      links.push_back(target);
  }
  return links;
}

// `cmake --install` into a fresh prefix: the program and its page land where the shell and
// man look for them, the very files that were built and written, with the README and the
// copyright beside them.
TEST(Install, PutsProgramAndPageUnderThePrefix) {
  quindora::testing::TempDir prefix;
  const Result install =
      run({QUINDORA_CMAKE, "--install", QUINDORA_BUILD_DIR, "--prefix", prefix.path()});
  ASSERT_EQ(install.status, 0) << install.out << install.err;

  const fs::path program = fs::path(prefix.path()) / "bin" / "quindora";
  ASSERT_TRUE(fs::is_regular_file(program)) << install.out;
  EXPECT_EQ(access(program.c_str(), X_OK), 0) << "installed program is not executable";
  EXPECT_EQ(read_file(program), read_file(QUINDORA_BINARY));

  // The page as written, compressed, with the build's version in its title line.
  const fs::path page = fs::path(prefix.path()) / "share" / "man" / "man1" / "quindora.1.gz";
  ASSERT_TRUE(fs::is_regular_file(page)) << install.out;
  const std::string installed = run({"gzip", "-dc", page.string()}).out;
  std::string want = read_file(kPage);
  const std::string title = "\"quindora ";
  const size_t version = want.find(title) + title.size();
  want.replace(version, want.find('"', version) - version, QUINDORA_VERSION);
  EXPECT_EQ(installed, want);

  const fs::path doc = fs::path(prefix.path()) / "share" / "doc" / "quindora";
  // The README there is the user's, the one the build made from the checkout's (the
  // package test checks what it keeps and leaves out), with no developers' part left.
  const std::string user_readme = read_file(doc / "README.md");
  EXPECT_EQ(user_readme, read_file(std::string(QUINDORA_BUILD_DIR) + "/doc/README.md"));
  EXPECT_NE(user_readme.find("## Usage"), std::string::npos);
  EXPECT_EQ(user_readme.find("./test.sh"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(doc / "copyright"));
  // Every file the installed README links, the pictures among them, lies beside it as in
  // the checkout, and so does the format document that it and the page name.
  const std::vector<std::string> links = relative_links(read_file(doc / "README.md"));
  EXPECT_GE(links.size(), 7u);
  for (const std::string& link : links) {
    EXPECT_EQ(read_file(doc / link), read_file(fs::path(QUINDORA_SOURCE_DIR) / link)) << link;
    EXPECT_TRUE(fs::is_regular_file(doc / link)) << link;
  }
  EXPECT_EQ(read_file(doc / "doc" / "sealed-format.md"),
            read_file(fs::path(QUINDORA_SOURCE_DIR) / "doc" / "sealed-format.md"));

  // `man quindora` finds it once the prefix's bin is on PATH, as the README says.
  const Result found = run({"env", "-u", "MANPATH",
                            "PATH=" + (fs::path(prefix.path()) / "bin").string() + ":/usr/bin:/bin",
                            "man", "-w", "quindora"});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, page.string() + "\n");
}

}  // namespace
}  // namespace quindora
