// SPDX-License-Identifier: MIT
// Answers given up front, as if typed: the keys of each line, then the end
// of input (for runs made by the tools, the benchmarks and the tests).
#pragma once

#include <deque>
#include <initializer_list>
#include <string_view>

#include "displays/line_keyboard.h"

namespace displays::none {

class AnswerKeyboard final : public console::Keyboard {
 public:
  AnswerKeyboard(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) {
      for (const Key& k : keysOfLine(line)) keys_.push_back(k);
    }
  }
  Key readKey() override {
    if (keys_.empty()) return Key::of(KeyKind::kEndOfInput);
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void discardTypeahead() override { keys_.clear(); }

 private:
  std::deque<Key> keys_;
};

}  // namespace displays::none
