// What the user sees of a pass: the status lines, the running byte count and the closing
// lines, or the error panel, written in the current window; on the interactive road a key
// is awaited after either. Also the line for standard error that names a failure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cipher/file_pass.h"
#include "console/console.h"

namespace quindora {

// The two ways the program is used: one pass from the command line, which never waits for
// a key, or turns of the dialog, which wait for the user to read each pass's end.
enum class Road { kCommandLine, kInteractive };

// Paints a pass as its observer, then its end.
class PassScreen : public PassObserver {
 public:
  PassScreen(Console& con, Road road) : con_(con), road_(road) {}

  void on_opening_source() override;
  void on_opening_destination() override;
  void on_key_derivation() override;
  void on_processing() override;
  void on_progress(uint64_t bytes) override;

  // The closing lines after a pass that ran, the error panel after one that failed,
  // nothing after an empty sequence; then the key wait of the interactive road.
  void show_end(const PassResult& result);

 private:
  Console& con_;
  Road road_;
  int count_x_ = 0;  // where the count stands on the " Data Bytes :" line
  int count_y_ = 0;
};

// Clears the current window and runs the pass on it. The window is the whole screen on the
// command line and the dialog window on the interactive road. Once the pass has ended, the
// stack its frames used is wiped and `before_end` (if any) runs, before the end is shown
// and a key awaited: the caller wipes the sequence there.
PassResult run_pass_on_screen(Console& con, Road road, const PassRequest& request,
                              const std::function<void()>& before_end = {});

// "quindora: <what failed>: <file name>: <reason>", for a result that failed. The name is
// as given: whoever prints the line makes it safe for the terminal.
std::string failure_line(const PassRequest& request, const PassResult& result);

// "quindora: <destination>: ..." for a failed pass that left its destination incomplete
// where it was written (result.left_incomplete).
std::string incomplete_line(const PassRequest& request);

// One status line: `text` in blue on brown, filled out with blanks to 27 cells, then "\n\r".
void show_status_line(Console& con, std::string_view text);

// The error panel on a cleared window: `message` and blanks up to 41 cells, then `reason`
// and blanks up to 39 cells, all in yellow on red: 80 cells for every reason of at most
// 39 characters, two rows of the dialog window or one of the whole screen.
void show_error_panel(Console& con, std::string_view message, std::string_view reason);

}  // namespace quindora
