// The console on a terminal: the 80 x 25 grid drawn at the top left of the
// alternate screen with ANSI sequences, keys read in raw mode.
//
// The constructor takes the terminal over step by step, pushing the undo of
// each step; the destructor unwinds them in reverse, so the terminal is
// handed back exactly as it was found (modes, cursor, screen, colours). A
// crash (SIGSEGV, SIGABRT, SIGBUS, SIGFPE) gets an emergency restore made
// of async-signal-safe calls only, then dies as it would have. Ending
// signals (see signals.h) are noted by their handlers and thrown here as
// SignalEnd from readKey(), pause() and idle(); a resize repaints. A
// suspend from outside (SIGTSTP) hands the terminal back and stops the
// process; once continued it takes the terminal over again and repaints
// everything. All of these need signals::install(), which the program's
// main calls first.
//
// F12 saves a picture of the screen through the PictureSaver, at a
// question and while the loop runs alike, and changes nothing on the
// screen (a failure only beeps; the saver keeps its reason).
#pragma once

#include <termios.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "console/display.h"
#include "displays/charset.h"
#include "displays/frame_pacer.h"
#include "displays/terminal/key_decoder.h"
#include "displays/signals.h"
#include "displays/terminal/terminal_renderer.h"
#include "displays/picture/saver.h"

namespace displays::terminal {

using console::Moment;
using console::Screen;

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
  TerminalDisplay(int inputFd, int outputFd);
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
  // Acts on noted signals: throws SignalEnd, repaints after a resize.
  void serviceSignals();
  void readTerminalSize();
  void showFrame(const Screen& screen);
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

  const int inputFd_;
  const int outputFd_;
  bool closed_ = false;          // the output has gone away or failed
  bool closedReported_ = false;  // OutputClosed or OutputFailed has been thrown
  int failure_ = 0;              // errno of a failed write, 0 for a reader gone
  bool frameCut_ = false;        // a frame was left half written (an ending signal)
  bool inputIsTerminal_ = false;
  int terminalFds_[2] = {-1, -1};
  termios savedModes_[2] = {};
  bool signalKeys_[2] = {};  // the terminal keeps its signal keys (not the keyboard)
  int terminalCount_ = 0;
  std::int64_t lastBell_ = 0;  // ns, CLOCK_MONOTONIC
  bool keyWaitSkipped_ = false;  // the key wait's key is not waited for

  TerminalRenderer renderer_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;  // decoded and not yet read
  std::vector<Key> batch_;

  const Charset* charset_ = nullptr;
  std::unique_ptr<Charset::Decoder> typedText_;  // from charset_, when there is one

  picture::PictureSaver* pictures_ = nullptr;
  const Screen* screen_ = nullptr;  // the screen presented last, for F12

  FramePacer pacer_;  // when idle() repaints

  SuspendRegistration suspendRegistration_;
  UndoStack undo_;  // last: unwound before the members it uses go
};

}  // namespace displays::terminal
