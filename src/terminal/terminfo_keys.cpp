#include "terminal/terminfo_keys.h"

#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "console/keys.h"

// term.h defines a macro for every capability name; it comes last so that none of them
// reaches the headers above.
#include <term.h>

namespace quindora {

namespace {

struct Capability {
  const char* name;
  int key;
};

// The keys whose capabilities take xterm's modifier suffixes: kLFT is the key with Shift,
// kLFT3 with Alt, kLFT5 with Ctrl and so on (the suffix is 1 plus the bits of Shift 1,
// Alt 2 and Ctrl 4).
struct ModifiedKey {
  std::string_view name;
  int key;
};
constexpr ModifiedKey kModifiedKeys[] = {
    {"kUP", key::kUp},     {"kDN", key::kDown},   {"kLFT", key::kLeft}, {"kRIT", key::kRight},
    {"kHOM", key::kHome},  {"kEND", key::kEnd},   {"kPRV", key::kPgUp}, {"kNXT", key::kPgDn},
    {"kIC", key::kInsert}, {"kDC", key::kDelete},
};

// The keys of the standard capabilities.
constexpr Capability kKeys[] = {
    {"kcuu1", key::kUp},     {"kcud1", key::kDown}, {"kcub1", key::kLeft},
    {"kcuf1", key::kRight},  {"khome", key::kHome}, {"kend", key::kEnd},
    {"kpp", key::kPgUp},     {"knp", key::kPgDn},   {"kich1", key::kInsert},
    {"kdch1", key::kDelete}, {"kbs", kBackspace},   {"kcbt", key::kBackTab},
    {"kent", kEnter},
};

// Function key n of the entry: F1 to F12 as they are, then by the usual numbering F13 to
// F24 with Shift, F25 to F36 with Ctrl, F37 to F48 with Ctrl and Shift, F49 to F60 with Alt.
int function_key(int n) {
  const int f = (n - 1) % 12 + 1;
  const int group = (n - 1) / 12;
  const key::Modifiers held{group == 1 || group == 3, group == 2 || group == 3, group == 4};
  return key::with_modifiers(key::function(f), held);
}

void add(std::vector<KeyString>& out, const std::string& name, int key) {
  const char* value = tigetstr(name.c_str());
  // Nothing when the entry lacks the capability, -1 when the name is no string capability.
  if (value == nullptr || value == reinterpret_cast<char*>(-1) || *value == '\0') return;
  out.push_back(KeyString{value, key});
}

}  // namespace

// Each folder keeps an entry under its first letter, or under that letter's code in
// hexadecimal.
bool entry_is_a_regular_file(const std::string& terminal) {
  std::vector<std::string> folders;
  const auto add_folders = [&folders](const char* list) {
    std::istringstream in(list);
    for (std::string folder; std::getline(in, folder, ':');)
      folders.push_back(folder.empty() ? "/usr/share/terminfo" : folder);
  };
  if (const char* own = std::getenv("TERMINFO")) folders.emplace_back(own);
  if (const char* home = std::getenv("HOME")) folders.push_back(std::string(home) + "/.terminfo");
  if (const char* dirs = std::getenv("TERMINFO_DIRS")) add_folders(dirs);
  add_folders("/etc/terminfo:/lib/terminfo:/usr/share/terminfo");
  char code[3];
  std::snprintf(code, sizeof code, "%02x", static_cast<unsigned char>(terminal[0]));
  for (const std::string& folder : folders) {
    for (const std::string& letter : {std::string(1, terminal[0]), std::string(code)}) {
      struct stat st {};
      if (stat((folder + "/" + letter + "/" + terminal).c_str(), &st) == 0)
        return S_ISREG(st.st_mode);
    }
  }
  return true;  // none: the library finds none either
}

std::vector<KeyString> terminfo_key_strings(const std::string& terminal) {
  if (terminal.empty() || !entry_is_a_regular_file(terminal)) return {};
  int error = 0;
  // The descriptor only tells ncurses whether output is a terminal; it changes nothing.
  if (setupterm(terminal.c_str(), -1, &error) != 0) return {};  // 0 is ncurses' OK
  std::vector<KeyString> out;
  for (const Capability& c : kKeys) add(out, c.name, c.key);
  for (int n = 1; n <= 60; ++n) add(out, "kf" + std::to_string(n), function_key(n));
  for (const ModifiedKey& m : kModifiedKeys) {
    const std::string name(m.name);
    add(out, name, m.key);  // Shift, without a suffix
    for (int suffix = 2; suffix <= 8; ++suffix) {
      const int bits = suffix - 1;
      const key::Modifiers held{(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
      add(out, name + std::to_string(suffix), key::with_modifiers(m.key, held));
    }
  }
  del_curterm(cur_term);
  return out;
}

}  // namespace quindora
