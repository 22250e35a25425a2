// Windows names its files and arguments in UTF-16; the program's texts are UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace quindora::windows {

// `text` as UTF-16; an invalid UTF-8 sequence becomes U+FFFD, as Windows converts it.
std::wstring widened(std::string_view text);
// `text` as UTF-8; a lone surrogate becomes U+FFFD.
std::string narrowed(std::wstring_view text);

}  // namespace quindora::windows
