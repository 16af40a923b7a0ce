// SPDX-License-Identifier: MIT
#include "displays/terminal/graphics_probe.h"

namespace displays::terminal {

namespace {

// The kitty graphics query: a 1 x 1 RGB image sent directly (three zero
// bytes, "AAAA" in base64) with a=q, which the terminal checks and answers
// without keeping; then CSI 16 t (the cell size in pixels) and CSI c (the
// primary device attributes, which every terminal answers, last).
constexpr std::string_view kQuestions =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[16t"
    "\x1b[c";
constexpr std::string_view kCellSizeQuestion = "\x1b[16t\x1b[c";

// Sixel graphics among the device attributes (the VT340's extension 4).
constexpr int kSixelAttribute = 4;
constexpr int kCellReport = 6;

}  // namespace

std::string_view GraphicsProbe::questions() { return kQuestions; }
std::string_view GraphicsProbe::cellSizeQuestion() { return kCellSizeQuestion; }

void GraphicsProbe::asked(std::int64_t nowNs) {
  ++setsOwed_;
  lastAskedNs_ = nowNs;
}

bool GraphicsProbe::owed(std::int64_t nowNs) const {
  return setsOwed_ > 0 && nowNs < owedUntilNs();
}

void GraphicsProbe::take(const TerminalReply& reply) {
  switch (reply.kind) {
    case TerminalReply::Kind::kGraphics: {
      if (done_) return;
      // "i=31;OK": the query's own id, then the message.
      const std::string_view text = reply.text;
      const std::string id = "i=" + std::to_string(kGraphicsQueryId);
      const std::size_t semicolon = text.find(';');
      if (semicolon == std::string_view::npos) return;
      const std::string_view keys = text.substr(0, semicolon);
      bool ours = false;
      for (std::size_t at = 0; at <= keys.size();) {
        std::size_t comma = keys.find(',', at);
        if (comma == std::string_view::npos) comma = keys.size();
        ours = ours || keys.substr(at, comma - at) == id;
        at = comma + 1;
      }
      if (ours && text.substr(semicolon + 1) == "OK") kitty_ = true;
      return;
    }
    case TerminalReply::Kind::kDeviceAttributes:
      // The last answer of a set (one that comes unasked owes nothing).
      if (setsOwed_ > 0) --setsOwed_;
      if (done_) return;
      done_ = true;
      // The first number is the terminal's class; the rest its extensions.
      for (std::size_t i = 1; i < reply.numbers.size(); ++i) {
        if (reply.numbers[i] == kSixelAttribute) sixel_ = true;
      }
      return;
    case TerminalReply::Kind::kWindowReport:
      if (reply.numbers.size() == 3 && reply.numbers[0] == kCellReport) {
        // Height, then width; a size no terminal has is not believed.
        const CellPixels cell{reply.numbers[2], reply.numbers[1]};
        if (cell.plausible()) cell_ = cell;
      }
      return;
  }
}

Graphics GraphicsProbe::choose(GraphicsChoice choice) const {
  switch (choice) {
    case GraphicsChoice::kKitty:
      return Graphics::kKitty;
    case GraphicsChoice::kSixel:
      return Graphics::kSixel;
    case GraphicsChoice::kBraille:
      return Graphics::kBraille;
    case GraphicsChoice::kAuto:
      break;
  }
  if (!done_) return Graphics::kBraille;
  if (kitty_) return Graphics::kKitty;
  if (sixel_) return Graphics::kSixel;
  return Graphics::kBraille;
}

}  // namespace displays::terminal
