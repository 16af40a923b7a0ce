// SPDX-License-Identifier: MIT
// The console services the simulator uses: cursor, printing, number text,
// line input, the key wait and clearing the screen.
#pragma once

#include <string>
#include <string_view>

#include "console/display.h"
#include "console/errors.h"
#include "console/screen.h"

namespace console {

enum class LineEnd { kNo, kYes };

class Console {
 public:
  static constexpr int kMaxEntryBytes = 255;

  // `keyWaitEnabled`: both input and output are the console, so the key
  // wait after a break or an error report really waits.
  Console(Keyboard& keyboard, Display& display, bool keyWaitEnabled)
      : keyboard_(keyboard), display_(display), keyWaitEnabled_(keyWaitEnabled) {}

  const Screen& screen() const { return screen_; }
  Screen& screen() { return screen_; }

  // Places the cursor; off the grid raises error 5.
  void setCursor(int row, int column);
  void printText(std::string_view sjis, LineEnd lineEnd);
  void printNumber(float value, LineEnd lineEnd);
  void printNumber(double value, LineEnd lineEnd);
  void lineEnd() { screen_.text.lineEnd(); }
  // The plane in eight colours with the text grid over it, ready for
  // drawing and printing.
  void setupScreen() { screen_.plane.setup(); }
  // Blanks all text rows and fills the plane with colour 0; cursor to 1, 1.
  void clearScreen();
  // The plane to draw on.
  Plane& plane() { return screen_.plane; }

  // The prompt, "? ", the entry; asked again until the entry can be read.
  // CTRL+C throws Break. `typed`, when given, receives the entry that was
  // read, as it was typed.
  void inputText(std::string_view prompt, std::string& variable);
  void inputNumber(std::string_view prompt, float& variable, std::string* typed = nullptr);

  // After "*Break*" and an error report: a line end, the request for a
  // key, a pause, the typed-ahead keys discarded, one key not echoed, a
  // line end. Left out when input or output is redirected.
  void keyWait();

  // Once every pass of the main loop.
  void idle() { display_.idle(screen_); }
  // The run ends: the display shows the last screen.
  void presentEnd() { display_.present(screen_, Moment::kEnd); }

 private:
  std::string editEntry();

  Keyboard& keyboard_;
  Display& display_;
  bool keyWaitEnabled_;
  Screen screen_;
};

}  // namespace console
