#include "control/screen_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include "cipher/files.h"

namespace quindora {

namespace {

bool same_open_file(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

int screen_descriptor_for(const std::string& destination) {
  if (isatty(STDOUT_FILENO) || !names_open_file(destination, STDOUT_FILENO)) return STDOUT_FILENO;
  return same_open_file(STDERR_FILENO, STDOUT_FILENO) ? -1 : STDERR_FILENO;
}

}  // namespace quindora
