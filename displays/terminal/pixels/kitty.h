// SPDX-License-Identifier: MIT
// The kitty graphics protocol: the plane as one image placed over the 80 x
// 25 cells of the console, below the text (a negative z-index: above the
// cells' background, below their characters), so that the text layer stays
// the terminal's own text. The image is sent as 24-bit RGB, deflated with
// zlib and in base64, in escape sequences of at most 4096 bytes of data
// each; after the first, only the rectangles that changed are sent, as
// edits of the image's one frame.
//
// Every command asks for no answer (q=2): answers come in among the keys.
// Only the first edit asks to hear of an error (q=1): some terminals speak
// the protocol without its frames. Told so, the painter sends the whole
// image instead, at most every fourth frame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/plane.h"
#include "displays/terminal/pixel_painter.h"

namespace displays::terminal::pixels {

// The image's id: one image for the whole run.
constexpr std::uint32_t kKittyImageId = 6401;
// The most base64 bytes one escape sequence carries.
constexpr std::size_t kKittyChunk = 4096;

// A rectangle of the plane's pixels.
struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// `bytes` in base64 (RFC 4648, with padding).
void appendBase64(std::string_view bytes, std::string& out);
// `bytes` deflated in the zlib format.
std::string deflateBytes(std::string_view bytes);
// The rectangle's pixels in the palette's RGB, three bytes each, rows top
// to bottom.
std::string planeRgb(const console::Plane& plane, PixelRect rect);

// One command: "ESC _ G keys;data ESC \", the data in chunks (m=1 on all
// but the last, whose command has only m=0).
void appendKittyCommand(std::string_view keys, std::string_view payload, std::string& out);

// Moves the cursor home and sends the whole plane as the image, placed
// over 80 x 25 cells (the terminal scales it), the cursor left where it is.
void appendKittyImage(const console::Plane& plane, std::string& out);
// Replaces `rect` of the image with the plane's pixels there; `hearErrors`
// asks the terminal to answer if it cannot.
void appendKittyUpdate(const console::Plane& plane, PixelRect rect, std::string& out,
                       bool hearErrors = false);
// Deletes the image and frees its data.
std::string_view kittyDelete();

// The rectangles where `now` differs from `before`: per text row's band
// of 16 pixel rows, the span of changed columns and rows, merged with the
// band above when their spans overlap.
std::vector<PixelRect> changedRects(const std::uint8_t* before, const std::uint8_t* now);

class KittyPainter final : public PixelPainter {
 public:
  void paint(const console::Screen& screen, bool all, std::string& out) override;
  void setCellSize(CellPixels) override {}  // the terminal scales the image itself
  bool terminalDrawsText() const override { return true; }
  std::string_view handBack() const override { return kittyDelete(); }
  void takeAnswer(std::string_view answer) override;
  // Whether the terminal edits the image's frame (no error heard).
  bool edits() const { return edits_; }

 private:
  bool sent_ = false;
  bool edits_ = true;                // changes go as edits of the frame
  bool editAsked_ = false;           // the first edit, which asks to hear of an error, is out
  bool resend_ = false;              // the whole image is due (the edits failed)
  int framesSinceWhole_ = 0;         // paints since the whole image went, without edits
  std::uint64_t changes_ = 0;        // the plane's change count when it was sent
  std::vector<std::uint8_t> shown_;  // the plane as the terminal has it
};

}  // namespace displays::terminal::pixels
