// SPDX-License-Identifier: MIT
// Finding out, without waiting, whether the terminal shows pixels.
//
// The display sends the questions with its set-up and shows braille at
// once; the answers come in among the keys (see KeyDecoder's replies) and
// are handed here. The primary device attributes come last: every
// terminal answers them, in order, so once they are in, every answer that
// is coming has come. A kitty graphics answer "OK" means the kitty
// protocol; a 4 among the attributes means sixel. The cell size comes from
// the pseudo-terminal's pixel fields or the answer to CSI 16 t; a size no
// terminal can have (see CellPixels::plausible) is not believed.
//
// The probe also keeps what is still owed: every set of questions ends
// with the device attributes, so a set is answered once they come, and
// answers are waited for (a reply's tail on a slow line, the answers at
// the end of a run) until they come or a second has passed since the
// last set was asked.
//
// Pure: no I/O, no clock (the moments are given).
#pragma once

#include <cstdint>
#include <string_view>

#include "displays/terminal/key_decoder.h"
#include "displays/terminal/pixel_painter.h"

namespace displays::terminal {

// The id of the kitty graphics query: any number the display does not
// use for its own image.
constexpr int kGraphicsQueryId = 31;

class GraphicsProbe {
 public:
  // How long after a set of questions its answers are waited for. Past
  // it the terminal is taken to answer no more (a late answer that comes
  // whole still counts).
  static constexpr std::int64_t kAnswerTimeoutNs = 1'000'000'000;

  // The questions, in this order: a kitty graphics query (a 1 x 1 image
  // the terminal checks and does not keep), the cell size, the primary
  // device attributes.
  static std::string_view questions();
  // The cell size, as after a resize, and the device attributes to mark
  // the end of its answer.
  static std::string_view cellSizeQuestion();

  // A set of questions was sent at `nowNs` (ns of a monotonic clock).
  void asked(std::int64_t nowNs);
  // Answers are owed at `nowNs`: a set's device attributes have not come,
  // and the last set was asked less than kAnswerTimeoutNs before.
  bool owed(std::int64_t nowNs) const;
  // When the answers owed stop being waited for.
  std::int64_t owedUntilNs() const { return lastAskedNs_ + kAnswerTimeoutNs; }

  // Takes one answer. The cell size may come at any time (after a resize
  // too); the others count until the device attributes have come.
  void take(const TerminalReply& reply);

  // The device attributes have come: the answers are all in.
  bool done() const { return done_; }
  bool kitty() const { return kitty_; }
  bool sixel() const { return sixel_; }
  // The cell size the terminal last told; unknown until it does.
  CellPixels cell() const { return cell_; }

  // What the answers say for `choice`: the way it names (kitty, sixel,
  // braille), or for auto the terminal's best one that is known, kitty
  // before sixel. Braille until the answers are in.
  Graphics choose(GraphicsChoice choice) const;

 private:
  bool done_ = false;
  bool kitty_ = false;
  bool sixel_ = false;
  CellPixels cell_;
  int setsOwed_ = 0;  // sets of questions whose device attributes have not come
  std::int64_t lastAskedNs_ = 0;
};

}  // namespace displays::terminal
