#include "pictures.h"

#include <algorithm>
#include <cstdlib>  // mkdtemp
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "control/command_line.h"
#include "control/program.h"
#include "control/state.h"
#include "screens/closing_effects.h"
#include "screens/start_screen.h"

namespace quindora {

namespace {

namespace fs = std::filesystem;

// The length of the file the pictured pass encrypts; it shows as the final count.
constexpr size_t kSampleBytes = 48213;

ScreenPicture picture_of(const Console& con, std::string file, std::string title) {
  SvgOptions options;
  options.title = std::move(title);
  options.cursor = SvgCursor{con.cursor_screen_x(), con.cursor_screen_y()};
  return ScreenPicture{std::move(file), con.screen(), std::move(options)};
}

// Runs the program with `args` after its name; returns its exit status.
int run_with(Console& con, std::vector<std::string> args) {
  args.insert(args.begin(), "quindora");
  std::vector<char*> argv(args.size() + 1, nullptr);
  std::transform(args.begin(), args.end(), argv.begin(), [](std::string& a) { return a.data(); });
  State state;
  return run_program(state, con, static_cast<int>(args.size()), argv.data());
}

// A folder for the pictured pass's files, removed with them afterwards.
struct Scratch {
  fs::path path;
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "quindora-pictures.XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
};

bool write_sample(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  for (size_t i = 0; i < kSampleBytes; ++i) out.put(static_cast<char>(i * 131 % 251));
  out.close();
  return !out.fail();
}

// The start screen as the dialog waits on it, with the dialog window set.
bool start_screen(std::vector<ScreenPicture>& out, std::string& /*error*/) {
  HeadlessDevice device;
  Console con(device);
  newscreen(con);
  con.window(21, 6, 60, 20);
  out.push_back(picture_of(con, "start-screen.svg", "The start screen, waiting for a key"));
  return true;
}

bool command_line_pass(std::vector<ScreenPicture>& out, std::string& error) {
  Scratch scratch;
  const fs::path source = scratch.path / "photo.jpg";
  if (scratch.path.empty() || !write_sample(source)) {
    error = "cannot make the sample file for the pass";
    return false;
  }
  HeadlessDevice device;
  Console con(device);
  const int status =
      run_with(con, {"/e", source.string(), (scratch.path / "photo.q").string(), "my sequence"});
  if (status != kExitDone) {
    error = "the pictured pass failed with status " + std::to_string(status);
    return false;
  }
  out.push_back(picture_of(con, "command-line-pass.svg",
                           "quindora /e photo.jpg photo.q \"my sequence\": the finished pass"));
  return true;
}

bool usage_screen(std::vector<ScreenPicture>& out, std::string& error) {
  HeadlessDevice device;
  Console con(device);
  const int status = run_with(con, {"/e", "photo.jpg"});
  if (status != kExitUsage) {
    error = "too few arguments ended with status " + std::to_string(status);
    return false;
  }
  out.push_back(picture_of(con, "usage-screen.svg", "The usage screen, for too few arguments"));
  return true;
}

// The end of the interactive mode: the rock-fall panel, then the farewell screen.
bool closing(std::vector<ScreenPicture>& out, std::string& /*error*/) {
  HeadlessDevice device;
  Console con(device);
  shake_it(con);
  out.push_back(picture_of(con, "rock-fall.svg", "The rock-fall panel over the start screen"));
  bye_bye(con);
  out.push_back(picture_of(con, "farewell-screen.svg", "The farewell screen"));
  return true;
}

}  // namespace

std::vector<ScreenPicture> program_pictures(std::string& error) {
  std::vector<ScreenPicture> out;
  const auto roads = {start_screen, command_line_pass, usage_screen, closing};
  const bool all_ended_well =
      std::all_of(roads.begin(), roads.end(), [&](auto road) { return road(out, error); });
  if (!all_ended_well) out.clear();
  return out;
}

}  // namespace quindora
