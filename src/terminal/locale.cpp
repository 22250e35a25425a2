#include "terminal/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace quindora {

namespace {

bool contains_utf8(const char* name) {
  if (name == nullptr) return false;
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
}

// The variable that decides LC_CTYPE, as the C library reads them.
const char* ctype_setting() {
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(var);
    if (value != nullptr && *value != '\0') return value;
  }
  return nullptr;
}

}  // namespace

bool locale_is_utf8() {
  // A locale of its own, so the process's global locale stays as it is.
  locale_t ctype = newlocale(LC_CTYPE_MASK, "", nullptr);
  if (ctype == nullptr) {
    // The named locale is not installed; the terminal is still set up for what it names.
    return contains_utf8(ctype_setting());
  }
  const bool utf8 = contains_utf8(nl_langinfo_l(CODESET, ctype));
  freelocale(ctype);
  return utf8;
}

}  // namespace quindora
