// What the command line answers to --help and --version, after the usage screen.
#pragma once

#include <string>
#include <string_view>

namespace quindora {

// Where to read more: the manual page and the README.
std::string help_line();
// "quindora VERSION (OpenSSL X, libsodium Y, post-quantum keys: no)", the libraries'
// versions as they run.
std::string version_line();

// The line for a first argument of a command line too short for a pass: the help line
// for "--help", the version line for "--version", nothing for anything else.
std::string about_line(std::string_view first_argument);

}  // namespace quindora
