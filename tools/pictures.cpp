#include "pictures.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>  // mkdtemp
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/device.h"
#include "control/command_line.h"
#include "control/program.h"
#include "control/request.h"

namespace quindora {

namespace {

namespace fs = std::filesystem;

// The file the pictured passes encrypt; its length shows as the final count.
constexpr const char* kSample = "photo.jpg";
constexpr size_t kSampleBytes = 48213;

// The closing effects hold the rock-fall panel this long before the wipe.
constexpr int kRockFallPauseMs = 2000;

struct Key {
  int code;
  std::string picture;  // when set: the screen is pictured under this name as the key is read
  std::string title;
};

// A console device that hands out scripted keys and pictures the screen the user is
// looking at while the program waits for chosen ones, and the rock-fall panel while it
// stands.
class PictureDevice : public Device {
 public:
  void script(std::string_view keys, std::string picture = {}, std::string title = {}) {
    for (char c : keys) {
      keys_.push_back(Key{static_cast<unsigned char>(c), std::move(picture), std::move(title)});
      picture.clear();
      title.clear();
    }
  }

  void present(const Frame& frame, bool /*urgent*/) override {
    screen_ = frame.screen;
    cursor_ = SvgCursor{frame.cursor_x, frame.cursor_y};
  }

  int read_key() override {
    if (keys_.empty()) {
      ran_out_ = true;
      return kEscape;
    }
    Key key = std::move(keys_.front());
    keys_.pop_front();
    if (!key.picture.empty()) take(std::move(key.picture), std::move(key.title));
    return key.code;
  }

  void pause(int ms) override {
    if (ms >= kRockFallPauseMs && !rock_fall_taken_) {
      rock_fall_taken_ = true;
      take("rock-fall.svg", "The rock-fall panel over the start screen");
    }
  }

  void bell() override {}

  // The road used every key it was given, and no more.
  bool script_used_up() const { return keys_.empty() && !ran_out_; }

  void take(std::string file, std::string title) {
    SvgOptions options;
    options.title = std::move(title);
    options.cursor = cursor_;
    pictures_.push_back(ScreenPicture{std::move(file), screen_, std::move(options)});
  }

  std::vector<ScreenPicture>& pictures() { return pictures_; }

 private:
  std::deque<Key> keys_;
  std::vector<ScreenPicture> pictures_;
  Screen screen_{};
  SvgCursor cursor_{1, 1};
  bool ran_out_ = false;
  bool rock_fall_taken_ = false;
};

// A folder for the pictured passes' files, made the current one for as long as it lives,
// so the names on the screens are short and the same at every run.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "quindora-pictures.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    path_ = pattern;
    saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    entered_ = saved_ >= 0 && chdir(path_.c_str()) == 0;
  }
  ~Scratch() {
    if (saved_ >= 0) {
      if (entered_ && fchdir(saved_) != 0) std::perror("back to the working folder");
      close(saved_);
    }
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool entered() const { return entered_; }

 private:
  fs::path path_;
  int saved_ = -1;
  bool entered_ = false;
};

bool write_sample() {
  std::ofstream out(kSample, std::ios::binary);
  for (size_t i = 0; i < kSampleBytes; ++i) out.put(static_cast<char>(i * 131 % 251));
  out.close();
  return !out.fail();
}

// Runs the program with `args` after its name; returns its exit status.
int run_with(Console& con, std::vector<std::string> args) {
  args.insert(args.begin(), "quindora");
  std::vector<char*> argv(args.size() + 1, nullptr);
  std::transform(args.begin(), args.end(), argv.begin(), [](std::string& a) { return a.data(); });
  Request request;
  return run_program(request, con, static_cast<int>(args.size()), argv.data()).status;
}

// One run of the program; false, with `error` set, when it did not end as the pictures need.
bool road(std::vector<ScreenPicture>& out, std::string& error, PictureDevice& device,
          std::vector<std::string> args, int status_wanted, const char* final_file,
          const char* final_title) {
  Console con(device);
  const int status = run_with(con, std::move(args));
  if (status != status_wanted) {
    error = std::string("the road to ") + final_file + " ended with status " +
            std::to_string(status) + ", not " + std::to_string(status_wanted);
    return false;
  }
  if (!device.script_used_up()) {
    error = std::string("the road to ") + final_file + " did not take its keys as scripted";
    return false;
  }
  device.take(final_file, final_title);
  std::move(device.pictures().begin(), device.pictures().end(), std::back_inserter(out));
  return true;
}

// The whole interactive road: a file encrypted through the dialog, then Escape.
bool interactive(std::vector<ScreenPicture>& out, std::string& error) {
  PictureDevice device;
  device.script("x", "start-screen.svg", "The start screen, waiting for a key");
  device.script(std::string(kSample) + "\rphoto.q\rmy sequence\r");
  device.script("e", "summary.svg", "The summary of the dialog, waiting for E or U");
  device.script("x", "dialog-pass.svg", "A pass in the dialog window, finished");
  device.script("\x1b");
  return road(out, error, device, {}, kExitDone, "farewell-screen.svg", "The farewell screen");
}

bool command_line_pass(std::vector<ScreenPicture>& out, std::string& error) {
  PictureDevice device;
  return road(out, error, device, {"/e", kSample, "photo.q", "my sequence"}, kExitDone,
              "command-line-pass.svg",
              "quindora /e photo.jpg photo.q \"my sequence\": the finished pass");
}

bool usage_screen(std::vector<ScreenPicture>& out, std::string& error) {
  PictureDevice device;
  return road(out, error, device, {"/e", kSample}, kExitUsage, "usage-screen.svg",
              "The usage screen, for too few arguments");
}

}  // namespace

std::vector<ScreenPicture> program_pictures(std::string& error) {
  std::vector<ScreenPicture> out;
  const Scratch scratch;
  if (!scratch.entered() || !write_sample()) {
    error = "cannot make the sample file for the passes";
    return out;
  }
  const auto roads = {interactive, command_line_pass, usage_screen};
  const bool all_ended_well =
      std::all_of(roads.begin(), roads.end(), [&](auto r) { return r(out, error); });
  if (!all_ended_well) out.clear();
  return out;
}

}  // namespace quindora
