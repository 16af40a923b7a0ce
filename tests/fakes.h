// SPDX-License-Identifier: MIT
// Fakes for running the console and the main line in process: a scripted
// keyboard, a display that records what it was asked to show, a clock that
// tells the time a test wants.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/clock.h"
#include "console/console.h"
#include "console/screen_text.h"
#include "displays/line_keyboard.h"
#include "displays/picture/saver.h"

namespace testing_support {

using console::Key;
using console::KeyKind;

class ScriptedKeyboard final : public console::Keyboard {
 public:
  // The keys of a UTF-8 line, then Enter.
  ScriptedKeyboard& line(std::string_view utf8) {
    for (const Key& k : displays::keysOfLine(utf8)) keys.push_back(k);
    return *this;
  }
  // Characters without Enter.
  ScriptedKeyboard& type(std::string_view utf8) {
    auto k = displays::keysOfLine(utf8);
    k.pop_back();
    keys.insert(keys.end(), k.begin(), k.end());
    return *this;
  }
  ScriptedKeyboard& key(KeyKind kind) {
    keys.push_back(Key::of(kind));
    return *this;
  }
  Key readKey() override {
    ++reads;
    if (keys.empty()) return Key::of(KeyKind::kEndOfInput);
    Key k = keys.front();
    keys.pop_front();
    return k;
  }
  void discardTypeahead() override {
    discarded += keys.size();
    keys.clear();
  }
  void pause() override { ++pauses; }

  std::deque<Key> keys;
  int reads = 0;
  std::size_t discarded = 0;
  int pauses = 0;
};

class RecordingDisplay final : public console::Display {
 public:
  void present(const console::Screen& screen, console::Moment moment) override {
    if (moment == console::Moment::kQuestion) {
      questions.push_back(rows(screen));
      prompts.push_back(console::rowText(screen.text, screen.text.row()));
    }
    if (moment == console::Moment::kEnd) ++ends;
  }
  void idle(const console::Screen&) override { ++idles; }
  void beep() override { ++beeps; }

  static std::vector<std::string> rows(const console::Screen& screen) {
    std::vector<std::string> out;
    for (int r = 1; r <= console::TextGrid::kRows; ++r)
      out.push_back(console::rowText(screen.text, r));
    return out;
  }

  std::vector<std::vector<std::string>> questions;  // the screen at each question
  std::vector<std::string> prompts;                 // the cursor's row at each question, trimmed
  int ends = 0;
  int idles = 0;
  int beeps = 0;
};

// A clock whose time is what `timeAt(call)` says for the n-th reading.
class FakeClock final : public console::Clock {
 public:
  console::ClockText timeOfDay() override { return timeAt(calls++); }
  // Minute and second of a clock value, any hour.
  static console::ClockText at(int hour, int minute, int second) {
    return console::roundedClockText(hour, minute, second, false);
  }
  std::function<console::ClockText(long long)> timeAt = [](long long) { return at(12, 0, 0); };
  long long calls = 0;
};

// A picture saver that keeps the screen's rows at each save instead of a
// file; `fail` makes every save fail.
class RecordingSaver final : public displays::picture::PictureSaver {
 public:
  displays::picture::PictureResult save(const console::Screen& screen) override {
    saved.push_back(RecordingDisplay::rows(screen));
    if (onSave) onSave();
    displays::picture::PictureResult r;
    r.saved = !fail;
    r.name = "PICTURE-" + std::to_string(saved.size()) + ".png";
    if (fail) r.message = "cannot save " + r.name + " in /nowhere: No such file or directory";
    return r;
  }
  std::vector<std::vector<std::string>> saved;  // the screen's rows at each save
  std::function<void()> onSave;
  bool fail = false;
};

// All 25 rows of a screen as UTF-8.
inline std::vector<std::string> screenRows(const console::Console& c) {
  return RecordingDisplay::rows(c.screen());
}

}  // namespace testing_support
