// The README's pictures are the program's own screens: the committed files must be what
// the code paints now.
#include "pictures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "svg_screen.h"

namespace quindora {
namespace {

namespace fs = std::filesystem;

const fs::path kImages = fs::path(QUINDORA_SOURCE_DIR) / "doc" / "images";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Pictures, CommittedPicturesMatchTheScreensPaintedNow) {
  std::string error;
  const std::vector<ScreenPicture> pictures = program_pictures(error);
  ASSERT_FALSE(pictures.empty()) << error;
  std::set<std::string> names;
  for (const ScreenPicture& p : pictures) {
    EXPECT_TRUE(names.insert(p.file).second) << "two pictures named " << p.file;
    EXPECT_EQ(read_file(kImages / p.file), screen_to_svg(p.screen, p.options))
        << "doc/images/" << p.file
        << " is out of date: run cmake --build <build> --target pictures";
  }
  // A picture the tool no longer makes would go on showing an old screen.
  for (const fs::directory_entry& e : fs::directory_iterator(kImages)) {
    if (e.path().extension() == ".svg") {
      EXPECT_TRUE(names.count(e.path().filename().string())) << e.path() << " is made by nothing";
    }
  }
}

TEST(Pictures, NoPictureShowsTheSequence) {
  std::string error;
  for (const ScreenPicture& p : program_pictures(error)) {
    std::string cells;
    for (const Cell& c : p.screen.cells) cells += static_cast<char>(c.ch);
    EXPECT_EQ(cells.find("my sequence"), std::string::npos) << p.file;
  }
}

}  // namespace
}  // namespace quindora
