// Writes the program's screens as SVG pictures into the folder given, for the README:
//   screenshots doc/images
#include <cstdio>
#include <filesystem>
#include <string>

#include "pictures.h"
#include "svg_screen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  std::string error;
  const auto pictures = quindora::program_pictures(error);
  if (pictures.empty()) {
    std::fprintf(stderr, "screenshots: %s\n", error.c_str());
    return 1;
  }
  for (const auto& p : pictures) {
    const std::string path = (std::filesystem::path(argv[1]) / p.file).string();
    if (!quindora::write_screen_svg(path, p.screen, p.options)) {
      std::perror(path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}
