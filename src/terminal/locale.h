// Whether the user's terminal takes UTF-8, as the locale tells.
#pragma once

namespace quindora {

// True when the locale's character set (LC_ALL, LC_CTYPE or LANG) is UTF-8.
bool locale_is_utf8();

}  // namespace quindora
