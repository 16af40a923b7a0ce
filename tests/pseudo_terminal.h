// SPDX-License-Identifier: MIT
// The one pseudo-terminal of the end-to-end tests and the benchmark, and
// the screen a terminal emulator (libvterm) makes of what is written to
// it.
//
// ScreenReader is the emulator alone: bytes in, cells out. PseudoTerminal
// is a pseudo-terminal pair whose slave side a program (or a display in
// process) takes as its terminal; a thread of its own reads the master
// side as a terminal emulator would, keeps every byte, feeds the screen,
// and wakes whoever waits for something to show.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "utf8_text.h"

namespace testing_support {

// A terminal emulator's screen: what the bytes written to a terminal show.
// Not thread-safe by itself; PseudoTerminal guards its own.
class ScreenReader {
 public:
  ScreenReader(int rows, int columns, bool alternateScreen = true)
      : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE) {
        static_cast<ScreenReader*>(user)->cursorVisible_ = value->boolean;
      }
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    vterm_screen_enable_altscreen(screen_, alternateScreen ? 1 : 0);
    vterm_screen_reset(screen_, 1);
  }
  ~ScreenReader() { vterm_free(vt_); }
  ScreenReader(const ScreenReader&) = delete;
  ScreenReader& operator=(const ScreenReader&) = delete;

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // libvterm (0.3) prints the contents of an APC string (ESC _ ... ESC \),
  // which terminals ignore unless they know it (kitty's images): those are
  // taken out before it sees them, split across feeds or not.
  void feed(std::string_view bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (char c : bytes) {
      switch (apc_) {
        case Apc::kNone:
          if (c == '\x1b') {
            apc_ = Apc::kEscape;
          } else {
            shown += c;
          }
          break;
        case Apc::kEscape:
          if (c == '_') {
            apc_ = Apc::kInside;
          } else {
            shown += '\x1b';
            if (c == '\x1b') break;  // another ESC: still waiting
            shown += c;
            apc_ = Apc::kNone;
          }
          break;
        case Apc::kInside:
          if (c == '\x1b') apc_ = Apc::kInsideEscape;
          break;
        case Apc::kInsideEscape:
          apc_ = c == '\\' ? Apc::kNone : c == '\x1b' ? Apc::kInsideEscape : Apc::kInside;
          break;
      }
    }
    vterm_input_write(vt_, shown.data(), shown.size());
  }

  // A cell, rows and columns counted from 1.
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c;
  }
  // The character in a cell as UTF-8: "" for the right half of a wide
  // one, " " for an empty cell.
  std::string textAt(int row, int column) const {
    const VTermScreenCell c = cell(row, column);
    if (c.chars[0] == kRightHalf) return "";
    if (c.chars[0] == 0) return " ";
    return utf8(c.chars[0]);
  }
  // One row (from 1), blanks kept, the right halves of wide characters
  // left out.
  std::string rowText(int row) const {
    std::string out;
    for (int c = 1; c <= columns_; ++c) out += textAt(row, c);
    return out;
  }
  // Every row, each ended by a line feed.
  std::string text() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) out += rowText(r) + '\n';
    return out;
  }
  bool cursorVisible() const { return cursorVisible_; }
  // The cursor, counted from 1.
  VTermPos cursor() const {
    VTermPos p;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &p);
    return VTermPos{p.row + 1, p.col + 1};
  }

  // What libvterm puts in the cell right of a wide character.
  static constexpr std::uint32_t kRightHalf = 0xFFFFFFFFu;

 private:
  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursorVisible_ = true;
  enum class Apc { kNone, kEscape, kInside, kInsideEscape } apc_ = Apc::kNone;
};

class PseudoTerminal {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    int rows = 25;
    int columns = 80;
    // The pixel fields of its size (the text area in pixels, as kitty and
    // xterm set them); 0: none, as most terminals leave them.
    int pixelWidth = 0;
    int pixelHeight = 0;
    // A thread reads the master side from the start; without it the test
    // reads (drain()) or nobody does.
    bool read = true;
    // The bytes also go through a terminal emulator of the same size.
    bool screen = true;
    bool alternateScreen = true;  // the emulator has one (GNU screen's default has not)
    // Called with each read, on the reading thread (a benchmark's count).
    std::function<void(const char*, std::size_t)> onBytes;
  };

  PseudoTerminal() : PseudoTerminal(Options{}) {}
  explicit PseudoTerminal(Options options) : options_(std::move(options)) {
    // Both sides close-on-exec from the start: only the program this
    // terminal is given to gets it, never a child another thread starts.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
      throw std::runtime_error("posix_openpt");
    }
    slave_ = ::open(slaveName().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) throw std::runtime_error("open the pseudo-terminal's slave");
    resize(options_.rows, options_.columns, options_.pixelWidth, options_.pixelHeight);
    modeBefore_ = mode();
    if (options_.screen) {
      screen_ =
          std::make_unique<ScreenReader>(options_.rows, options_.columns, options_.alternateScreen);
    }
    if (options_.read) reader_ = std::thread([this] { readLoop(); });
  }
  ~PseudoTerminal() {
    stopReading();
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  // The slave side's name, for a program that opens it as its terminal.
  std::string slaveName() const {
    const char* name = ptsname(master_);
    if (name == nullptr) throw std::runtime_error("ptsname");
    return name;
  }
  int rows() const { return options_.rows; }
  int columns() const { return options_.columns; }

  // The terminal's modes now, and as they were when it was made.
  termios mode() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
  }
  const termios& modeBefore() const { return modeBefore_; }

  // Types at the terminal, as much as the terminal takes at once.
  void type(std::string_view bytes) {
    if (master_ < 0) return;
    [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
  }
  // Types all of `bytes`, however long: the terminal takes them as the
  // program reads them. False when they were not all taken within `ms`.
  bool typeAll(std::string_view bytes, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (std::size_t at = 0; at < bytes.size();) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd p{master_, POLLOUT, 0};
      if (master_ < 0 || left <= 0 || poll(&p, 1, static_cast<int>(left)) != 1) return false;
      const ssize_t n =
          ::write(master_, bytes.data() + at, std::min<std::size_t>(bytes.size() - at, 4096));
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return false;
      at += static_cast<std::size_t>(n);
    }
    return true;
  }
  // The terminal is resized (its program gets SIGWINCH), with the pixel
  // fields given or none.
  void resize(int rows, int columns, int pixelWidth = 0, int pixelHeight = 0) {
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(columns);
    ws.ws_xpixel = static_cast<unsigned short>(pixelWidth);
    ws.ws_ypixel = static_cast<unsigned short>(pixelHeight);
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  // The bytes typed (or answered) at the terminal that nobody has read:
  // once the program has ended, what the shell reads next as typed text.
  // A line not yet ended counts too: line editing is off for the count.
  int unreadInput() const {
    termios modes{};
    if (slave_ < 0 || tcgetattr(slave_, &modes) != 0) return -1;
    termios counting = modes;
    counting.c_lflag &= ~static_cast<tcflag_t>(ICANON);
    tcsetattr(slave_, TCSANOW, &counting);
    int n = 0;
    if (ioctl(slave_, FIONREAD, &n) != 0) n = -1;
    tcsetattr(slave_, TCSANOW, &modes);
    return n;
  }
  // The reader stalls: nothing is read until it is let go again, so the
  // program's writes fill the terminal's buffers and block.
  void stallReading(bool stalled) { stalled_.store(stalled); }
  // The terminal hangs up: the test's side is closed.
  void closeMaster() {
    stopReading();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  // The test's copy of the slave side is closed: once the program's are
  // too, the master reads the end (a reader that runs to the end returns).
  void closeSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
    slaveClosed_.store(true);
  }
  // Stops the reading thread, then reads what is left (up to a quiet 50
  // ms); everything read so far.
  std::string drain() {
    stopReading();
    char buffer[4096];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (master_ < 0 || poll(&p, 1, 50) != 1) break;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      take(buffer, static_cast<std::size_t>(n));
    }
    return output();
  }

  // Everything read from the terminal so far.
  std::string output() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_;
  }
  std::size_t outputSize() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output_.size();
  }
  // Waits up to `ms` for `needle` in the output after `from`.
  bool waitForOutput(std::string_view needle, std::size_t from = 0, int ms = 5'000) {
    return waitFor(ms, [&](const std::string& output) {
      return output.size() > from && output.find(needle, from) != std::string::npos;
    });
  }
  // Waits until no output has come for 100 ms, or `ms` pass.
  void settle(int ms = 500) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    std::size_t size = outputSize();
    for (int quiet = 0; quiet < 5 && Clock::now() < end;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const std::size_t now = outputSize();
      quiet = now == size ? quiet + 1 : 0;
      size = now;
    }
  }

  // The emulator's screen (needs Options::screen).
  std::string screenText() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return screen_->text();
  }
  std::string rowText(int row) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return screen_->rowText(row);
  }
  VTermScreenCell cell(int row, int column) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return screen_->cell(row, column);
  }
  std::uint32_t charAt(int row, int column) const { return cell(row, column).chars[0]; }
  // Waits up to `ms` for `text` on the screen; `givesUp` is asked between
  // looks (a program that has ended shows nothing more).
  bool waitForScreen(std::string_view text, int ms = 10'000,
                     const std::function<bool()>& givesUp = nullptr) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (screenText().find(text) != std::string::npos) return true;
      if ((givesUp && givesUp()) || Clock::now() >= end) return false;
      std::unique_lock<std::mutex> lock(mutex_);
      arrived_.wait_for(lock, std::chrono::milliseconds(10));
    }
  }

  // Waits up to `ms` until `condition`, called with the output so far
  // (and the terminal's lock held), holds; woken by every read.
  template <typename Condition>
  bool waitFor(int ms, Condition condition) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(ms),
                             [&] { return condition(static_cast<const std::string&>(output_)); });
  }

 private:
  void take(const char* data, std::size_t n) {
    if (options_.onBytes) options_.onBytes(data, n);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      output_.append(data, n);
      if (screen_) screen_->feed(std::string_view(data, n));
    }
    arrived_.notify_all();
  }
  void readLoop() {
    char buffer[1 << 16];
    while (!stop_.load()) {
      if (stalled_.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 10) != 1) continue;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        take(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EIO && slaveClosed_.load()) {
        return;  // every slave descriptor is closed: the terminal's end
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  void stopReading() {
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
  }

  Options options_;
  int master_ = -1;
  int slave_ = -1;
  termios modeBefore_{};
  std::unique_ptr<ScreenReader> screen_;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> stalled_{false};
  std::atomic<bool> slaveClosed_{false};
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::string output_;
};

}  // namespace testing_support
