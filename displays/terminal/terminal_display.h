// SPDX-License-Identifier: MIT
// The console on a terminal: the 80 x 25 grid drawn at the top left of the
// alternate screen with ANSI sequences, keys read in raw mode.
//
// The constructor takes the terminal over step by step, pushing the undo of
// each step; the destructor unwinds them in reverse, so the terminal is
// handed back exactly as it was found (modes, cursor, screen, colours). A
// crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE) gets an emergency restore made
// of async-signal-safe calls only, then dies as it would have. Ending
// signals (see signals.h) are noted by their handlers and thrown here as
// SignalEnd from readKey(), pause() and idle(); a run that has not ended
// half a second after one, or that gets a second, gets the same
// emergency restore (its writes never blocking) and dies by the signal. A
// resize repaints. A
// suspend from outside (SIGTSTP) hands the terminal back and stops the
// process; once continued it takes the terminal over again and repaints
// everything. All of these need signals::install(), which the program's
// main calls first.
//
// F12 saves a picture of the screen through the PictureSaver, at a
// question and while the loop runs alike, and changes nothing on the
// screen (a failure only beeps; the saver keeps its reason).
//
// Pixels: with PixelSettings asking for them, the set-up also asks the
// terminal whether it shows pixels (see graphics_probe.h) and the display
// starts in braille at once; when the answers come in among the keys
// (never as keys), it switches to the kitty image or to sixel and repaints.
// A terminal that never answers costs nothing and stays in braille. While
// answers are owed (up to a second after the questions, see
// GraphicsProbe), the tail of an answer that a slow line cuts is waited
// for as an answer, never taken as keys; and a hand-back waits for them
// (200 ms at most, not at all after an ending signal), so that none
// reaches the shell as typed text. Every hand-back takes the picture away
// (the crash restore too).
//
// On the Windows console (terminal_display_windows.cpp) the same display
// draws with the console's virtual-terminal sequences in UTF-8 and reads
// the console's key events (console_keys.h); the console's modes and code
// pages are what is handed back, also after CTRL+Break, the console
// closed, an ending signal or a crash (an unhandled exception, abort()).
// There is no suspend there, and no terminal answers among the keys: the
// plane stays braille unless pixels are asked for by name.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/display.h"
#include "displays/charset.h"
#include "displays/frame_pacer.h"
#include "displays/output.h"
#include "displays/picture/saver.h"
#include "displays/signals.h"
#include "displays/terminal/graphics_probe.h"
#include "displays/terminal/key_decoder.h"
#include "displays/terminal/pixel_painter.h"
#include "displays/terminal/terminal_renderer.h"

namespace displays::terminal {

using console::Moment;
using console::Screen;

// Whether and how the terminal shows the plane in pixels.
struct PixelSettings {
  // kBraille (the default) asks the terminal nothing; kAuto asks and takes
  // what it answers; kKitty and kSixel show those at once (asking only
  // the cell size).
  GraphicsChoice choice = GraphicsChoice::kBraille;
  // Where the painters come from (the module); none: braille only.
  PixelPainterMaker painters;
};

class TerminalDisplay final : public console::Display,
                              public console::Keyboard,
                              public signals::Suspender {
 public:
  // `inputFd`: where keys come from, or -1 when this terminal gives none
  // (input is redirected). `outputFd`: the terminal to draw on, or -1 when
  // it only serves as the keyboard (output is redirected). Every terminal
  // among the two is put in raw mode. The keyboard's terminal has its
  // signal keys off, so that CTRL+C is a key (code 3), and CTRL+S, CTRL+Q,
  // CTRL+Z and CTRL+\ are keys too. A terminal that only shows the run
  // keeps them: nobody reads its keys, so its CTRL+C, CTRL+\ and CTRL+Z
  // act as signals, which end or suspend the run as they do from outside.
  TerminalDisplay(int inputFd, int outputFd, PixelSettings pixels = {});
  ~TerminalDisplay() override;
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;

  // Display. present() always repaints (only what changed); idle() at most
  // about 60 times a second, and costs a counter decrement otherwise.
  void present(const Screen& screen, Moment moment) override;
  // Repaints only when the last frame is a frame interval old.
  void presentSoon(const Screen& screen, Moment moment) override;
  void idle(const Screen& screen) override;
  // At most a few times a second: a paste into a full entry would ring it
  // for every key.
  void beep() override;

  // Keyboard. readKey() shows nothing itself (the console presents before
  // it asks) and blocks until a key is decoded. Keys typed while the loop
  // runs are read at the frame rate only to take F12 out; the others wait,
  // in order, for the next question, up to kMaxTypedAhead of them.
  Key readKey() override;
  void discardTypeahead() override;
  void pause() override;
  // Decoded keys are waiting, or bytes that the terminal has already sent
  // (read here, without waiting).
  bool keyWaiting() override;

  // How the plane is shown now.
  Graphics graphics() const { return graphics_; }
  // Why a painter could not be made (its module is missing), or empty.
  const std::string& pixelsError() const { return pixelsError_; }
  // Keys kept for the next question: beyond these, what is typed or
  // pasted while the loop runs is dropped with a bell (rationed as every
  // bell), so that memory stays flat however much comes. One CTRL+C is
  // still kept after them: the next question ends the run by it.
  static constexpr std::size_t kMaxTypedAhead = 4096;

  // The terminal's character set where it is not UTF-8 (a Shift JIS
  // locale's): what is drawn is written in it, what is typed read from
  // it. nullptr, as by default, keeps UTF-8.
  void setCharset(const Charset* charset);

  // Where F12 saves the screen; F12 does nothing without a saver.
  void setPictureSaver(picture::PictureSaver* saver) { pictures_ = saver; }

  // Suspender: acted on from the waits and the main loop, never inside a
  // handler.
  void suspendHere() override;
  void continued() override;

 private:
  // A list of undo steps, run last-pushed first. Its destructor runs what
  // is left, which also covers a constructor that fails half-way.
  class UndoStack {
   public:
    ~UndoStack() { unwind(); }
    void push(std::function<void()> step) { steps_.push_back(std::move(step)); }
    void unwind() noexcept;

   private:
    std::vector<std::function<void()>> steps_;
  };

  // Ends the registration as the suspender last of all, after the undo
  // steps have run.
  struct SuspendRegistration {
    Suspender* suspender = nullptr;
    ~SuspendRegistration() { signals::clearSuspender(suspender); }
  };

  // Saves the modes of the terminals among the two descriptors, once: the
  // terminal is handed back as it was found, however often it is
  // suspended.
  void findTerminals();
  // Takes the terminals over, pushing the undo of each step.
  void takeTerminalsOver();
  // After a stop: everything drawn afresh, as if the terminal showed
  // nothing of ours.
  void repaintAll();
  // Writes all of `bytes`. A reader that has gone (EPIPE, EIO) throws
  // OutputClosed, any other failure OutputFailed, once; from then on
  // nothing is written. An ending signal noted during the write throws
  // SignalEnd, whatever is left unwritten.
  void writeOut(std::string_view bytes);
  // The same for undo steps: never throws, writes nothing once closed,
  // and gives up shortly after an ending signal.
  void writeQuietly(std::string_view bytes) noexcept;
  // The write beneath both (the platform's).
  WriteResult writeBytes(std::string_view bytes, WriteMode mode);
  // Acts on noted signals: throws SignalEnd, repaints after a resize
  // (at most once a frame interval: repaintIfResized()).
  void serviceSignals();
  // The repaint a resize is owed, once a frame interval has passed since
  // the size was last read; until then it waits (msUntilResizeRepaint():
  // how long, or -1 when none is owed).
  void repaintIfResized();
  int msUntilResizeRepaint() const;
  // Reads the size a resize left, unless it was read less than a frame
  // interval ago; true when read (all is then to be repainted).
  bool takeNewSize();
  void readTerminalSize();
  // Sets the screen up (alternate screen, cursor hidden, cleared, the
  // questions about pixels) and pushes its undo steps, then reads the size.
  void takeScreenOver();
  // Windows: a console that passes the sequences on as text is made to
  // keep out of their way; keepRoom() after each write.
  void adaptToPassingOn();
  void keepRoom();
  // What the crash restore takes the picture away with (`pixels`: one is
  // shown).
  void noteHandBack(std::string_view handBack, bool pixels);
  void showFrame(const Screen& screen);
  // The bytes of a frame of `screen` in the present way of showing it.
  std::string frameOf(const Screen& screen);
  // The last frame again, in full after an invalidate() or a new size.
  std::string repaintBytes();

  // Pixels (in terminal_display_posix.cpp's own section).
  // The questions to send with the first set-up, or none.
  std::string_view pixelQuestions();
  // Hands the answers the decoder has taken out to the probe, and acts on
  // them: the switch to pixels, a new cell size.
  void takeReplies();
  // Once the answers are all in, shows the plane as they choose (auto),
  // once; true when that switched and repainted.
  bool followAnswers();
  // How long readKey() waits for the rest of a pending sequence: the
  // escape wait, or while an answer is owed and the sequence may be one,
  // up to the moment answers are no longer waited for.
  int tailWaitMs() const;
  // At the hand-back: reads and takes the answers still owed until they
  // are in, up to 200 ms (or the answers' time-out); keys are dropped.
  void collectOwedAnswers() noexcept;
  // Shows the plane as `graphics` from now on (braille when no painter can
  // be made) and repaints everything.
  void useGraphics(Graphics graphics);
  // The text rows the picture may cover on this terminal.
  int pictureRows() const;
  // Gives the painter the cell size of the pseudo-terminal's pixel fields
  // (`fromTerminal`), else the last answered; true when it changed.
  bool updateCellSize(CellPixels fromTerminal);
  void readInput();
  // While the loop runs: reads what has been typed, without waiting.
  void readTypedAhead();
  // The key wait (after "*Break*" or an error report: its pause, then any
  // key) cannot be seen while the terminal shows the notice that it is
  // too small: it is not waited for, so that a CTRL+C there ends the run
  // at once. True, and the next readKey() returns at once, when so.
  bool keyWaitUnseen();
  // Keeps the keys of batch_ for readKey(), up to kMaxTypedAhead.
  void keepKeys();
  // Saves a picture for each of `requests` F12 presses (a beep for each
  // that fails).
  void savePictures(int requests);

  // After an ESC, this long without another byte means the ESC key itself.
  static constexpr int kEscapeWaitMs = 50;
  // The key wait's pause.
  static constexpr int kPauseMs = 500;

  // What only the platform's file knows: the modes found, the console's
  // handles.
  struct Platform;

  const int inputFd_;
  const int outputFd_;
  bool closed_ = false;          // the output has gone away or failed
  bool closedReported_ = false;  // OutputClosed or OutputFailed has been thrown
  int failure_ = 0;              // errno of a failed write, 0 for a reader gone
  bool frameCut_ = false;        // a frame was left half written (an ending signal)
  bool inputIsTerminal_ = false;
  int terminalFds_[2] = {-1, -1};
  bool signalKeys_[2] = {};  // the terminal keeps its signal keys (not the keyboard)
  int terminalCount_ = 0;
  std::int64_t lastBell_ = 0;        // ns, CLOCK_MONOTONIC
  bool keyWaitSkipped_ = false;      // the key wait's key is not waited for
  bool resizePending_ = false;       // a resize not yet read and repainted
  std::int64_t lastSizeReadNs_ = 0;  // CLOCK_MONOTONIC, after a resize

  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;  // decoded and not yet read
  std::vector<Key> batch_;

  // Pixels.
  PixelSettings pixels_;
  GraphicsProbe probe_;
  bool asked_ = false;            // the questions have been sent
  bool answersFollowed_ = false;  // the answers are in and were acted on
  bool answersComeHere_ = false;  // the keyboard is the terminal that is asked
  Graphics graphics_ = Graphics::kBraille;
  std::unique_ptr<PixelPainter> painter_;
  std::string pixelsError_;
  CellPixels windowCell_;                // from the pseudo-terminal's pixel fields; unknown when 0
  CellPixels paintedCell_;               // what the painter was last given
  int terminalRows_ = CellFrame::kRows;  // the terminal's rows, as last read
  const Charset* charset_ = nullptr;
  std::unique_ptr<Charset::Decoder> typedText_;  // from charset_, when there is one

  picture::PictureSaver* pictures_ = nullptr;
  const Screen* screen_ = nullptr;  // the screen presented last, for F12

  FramePacer pacer_;  // when idle() repaints
  std::unique_ptr<Platform> platform_;

  SuspendRegistration suspendRegistration_;
  UndoStack undo_;  // last: unwound before the members it uses go
};

}  // namespace displays::terminal
