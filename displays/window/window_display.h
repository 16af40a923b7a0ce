// SPDX-License-Identifier: MIT
// The console in a desktop window (SDL2): the compositor's 640 x 400
// frame scaled by a whole number, keys from the window's keyboard.
//
// The terminal the program was started from is left alone. Closing the
// window throws WindowClosed from whichever call notices it. F12 saves a
// picture of the screen at any moment; the title tells its name (or why
// it could not be saved) for a few seconds.
//
// The programs reach this class only through the window module
// (window_module.h; on Windows, where it is linked in,
// app/modules_windows.cpp); tests and benchmarks link it directly.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "console/display.h"
#include "displays/frame_pacer.h"
#include "displays/picture/compositor.h"
#include "displays/window/window_module.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace displays::window {

using console::Key;
using console::KeyKind;
using console::Moment;
using console::Screen;
using console::TextGrid;

class WindowDisplay final : public Window {
 public:
  // Whether a window can be opened: DISPLAY or WAYLAND_DISPLAY is set and
  // SDL's video starts with the desktop's driver (x11 or wayland; where
  // SDL_VIDEODRIVER names either, those it names, in its order; on
  // Windows, SDL's windows driver: desktop_video.h). With
  // `driverAsGiven` (the window asked for by name) SDL_VIDEODRIVER is
  // taken as it stands, whatever it names (the tests' offscreen driver).
  // Nothing that SDL prints while it looks is shown.
  static bool available(bool driverAsGiven = false);
  // The class (X11's WM_CLASS, Wayland's app_id) of the windows SDL makes
  // from now on; it must come before SDL's video starts, so before
  // available(). Empty: SDL's own (the program file's name). A class the
  // user set (SDL_VIDEO_X11_WMCLASS, SDL_VIDEO_WAYLAND_WMCLASS) stays.
  static void setWindowClass(const std::string& windowClass);

  // Opens the window, titled `title`, at scale 2 (or the largest whole
  // scale that fits the screen; a scale asked for in the settings that
  // does not fit is made smaller too, with one line on standard error).
  // Throws std::runtime_error when SDL cannot.
  // Should the X server go away while it is open, or close the window's
  // connection (xkill), the program ends at once with a one-line note on
  // standard error saying which, and status 0, as after closing the
  // window; should another client destroy the window, the run ends as
  // when it is closed.
  explicit WindowDisplay(std::string_view title);
  // The same with the scale, full screen and the picture saver given.
  explicit WindowDisplay(const WindowSettings& settings);
  ~WindowDisplay() override;
  WindowDisplay(const WindowDisplay&) = delete;
  WindowDisplay& operator=(const WindowDisplay&) = delete;

  // Display. present() always composes and presents; idle() at most about
  // 60 times a second, and costs a counter decrement otherwise. The screen
  // passed last must outlive the next readKey() (the cursor blinks from it).
  void present(const Screen& screen, Moment moment) override;
  void idle(const Screen& screen) override;
  void beep() override;

  // Keyboard. Keys typed while the loop runs wait, in order, for the next
  // readKey().
  Key readKey() override;
  void discardTypeahead() override;
  void pause() override;

  // WaitingCompanion: while the answers come from elsewhere (a pipe), the
  // window's own keys, its repaints and its close keep working; what is
  // typed in it is no answer and is dropped.
  void whileWaiting() override;

  // For tests: the frame composed last, and the frame as the window shows
  // it, read back from the renderer (one pixel of each scale x scale block).
  const picture::RgbFrame& lastFrame() const { return frame_; }
  picture::RgbFrame readBack();
  int scale() const { return scale_; }
  bool fullScreen() const { return fullScreen_; }
  std::string title() const;

 private:
  // Takes every waiting event; keys go to keys_.
  void pumpEvents();
  // Throws WindowClosed once another X client has destroyed the window.
  void throwIfDestroyed();
  void handleEvent(const SDL_Event& event);
  void handleText(const char* utf8);
  void toggleFullScreen();
  void showFrame(const Screen& screen);
  void presentFrame();
  void serviceSignals();
  bool screenChanged(const Screen& screen) const;
  // F12: the screen shown last, saved; the title tells what came of it.
  void takePicture();
  // F5 and F6: the pace a step slower or faster; the title tells it.
  void changePace(long long (*step)(long long));
  // The title tells `notice` after the program's name for a while.
  void showTitleNotice(const std::string& notice);

 public:
  // How the title tells a pace: "pace 2 000 passes a second", "as fast as
  // it can".
  static std::string paceText(long long rate);

 private:
  // Puts the program's name back once a told name has been shown long
  // enough.
  void restoreTitleWhenDue();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::uint32_t audio_ = 0;  // the beep's audio device, 0 while unopened
  bool audioFailed_ = false;

  int scale_ = 2;
  bool fullScreen_ = false;
  std::string title_;                          // the program's name
  picture::PictureSaver* pictures_ = nullptr;  // F12's saver, none when null
  PaceControl* pace_ = nullptr;                // what F5 and F6 change, none when null
  std::int64_t titleNoticeNs_;                 // how long the title tells what F12, F5 or F6 did
  std::int64_t titleRestoreAt_ = 0;            // ns, when the title is the name again; 0: it is
  picture::RgbFrame frame_;
  std::deque<Key> keys_;  // typed and not yet read

  // What the frame was composed from, to tell whether idle() must compose
  // again: the screen, its plane's change count and its text.
  const Screen* screen_ = nullptr;
  std::uint64_t planeChanges_ = 0;
  TextGrid text_;
  bool blinkOn_ = true;
  std::int64_t lastBlink_ = 0;  // ns, the monotonic clock

  FramePacer pacer_;  // when idle() takes events and repaints
};

}  // namespace displays::window
