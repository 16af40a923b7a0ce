// SPDX-License-Identifier: MIT
// The plane in real pixels on a terminal that can show them: the kitty
// graphics protocol (one image under the text) or sixel (the plane and the
// text composed, as the window shows them). The terminal display decides
// which from the terminal's answers and asks a painter for the bytes; the
// painters and their encoders live in a module of their own
// (orbit-pixels.so, with zlib, the compositor and its glyphs), loaded only
// when a terminal shows pixels, so that a run in braille loads neither.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/screen.h"

namespace displays::terminal {

// How the terminal shows the plane.
enum class Graphics : std::uint8_t {
  kBraille,  // braille dots in the blank text cells
  kKitty,    // the kitty graphics protocol: one image below the text layer
  kSixel,    // sixel images of the composed screen
};

// What --graphics asks for: one of the ways, or the terminal's own answer.
enum class GraphicsChoice : std::uint8_t { kAuto, kKitty, kSixel, kBraille };

// The size of a text cell in the terminal's pixels; 0 when unknown.
struct CellPixels {
  // The largest cell a terminal can have: the 80 x 25 cells of the grid
  // in cells of this size fill 8192 x 8192 pixels, more than any screen
  // shows (an 8K screen, either way up, is 7680 x 4320). A larger one is
  // told by a terminal in error or in bad faith, and would make every
  // picture as large as it says.
  static constexpr int kMostWidth = 8192 / 80;
  static constexpr int kMostHeight = 8192 / 25;

  int width = 0;
  int height = 0;
  bool known() const { return width > 0 && height > 0; }
  // Known and no larger than a terminal can have: only such a size is
  // believed.
  bool plausible() const { return known() && width <= kMostWidth && height <= kMostHeight; }
  bool operator==(const CellPixels&) const = default;
};

// The bytes of one way of showing pixels. Pure: no I/O. The painter keeps
// what the terminal shows of its picture and sends only what changed.
class PixelPainter {
 public:
  virtual ~PixelPainter() = default;
  // Appends the bytes that bring the terminal's picture to `screen`: all of
  // it when `all` (the terminal has just been cleared), else what changed
  // since the last call (nothing when nothing did). Moves the terminal's
  // cursor as it needs and leaves it anywhere.
  virtual void paint(const console::Screen& screen, bool all, std::string& out) = 0;
  // The size of a cell changed (the terminal's font, or the terminal
  // itself); the next paint() is a whole one.
  virtual void setCellSize(CellPixels cell) = 0;
  // Whether the terminal's own text shows the text grid (kitty); false
  // when the picture holds the text (sixel) and its cells stay blank.
  virtual bool terminalDrawsText() const = 0;
  // The text rows (from the top) the picture may cover: 25, or fewer on a
  // terminal where a picture on its last row would scroll the screen. The
  // rows below show as text and braille.
  virtual void setPictureRows(int) {}
  virtual int pictureRows() const { return 25; }
  // A graphics answer of the terminal's (the text of ESC _ G ... ESC \),
  // which may say that a command of the painter's failed.
  virtual void takeAnswer(std::string_view) {}
  // The bytes that take the picture away for good when the terminal is
  // handed back (a clear of the screen does the rest). Constant: the crash
  // restore keeps a copy.
  virtual std::string_view handBack() const = 0;
};

// Makes the painter for kKitty or kSixel; nullptr with `error` set when
// it cannot (its module is missing).
using PixelPainterMaker =
    std::function<std::unique_ptr<PixelPainter>(Graphics graphics, std::string& error)>;

}  // namespace displays::terminal

// The module's entry points, looked up by name.
extern "C" {
// The number of the interface the module was built with
// (module_interfaces::kPixelsInterface, a hash of the headers it shares
// with the program, cmake/module_interfaces.cmake): the program refuses a
// module built from other sources than its own.
int orbit_pixels_interface();
// A new painter for kKitty or kSixel (as their numbers), nullptr for any
// other; the caller owns it.
displays::terminal::PixelPainter* orbit_pixels_painter(int graphics);
}
