// SPDX-License-Identifier: MIT
// The page as the browser build sees it: Page through the page's
// JavaScript (displays/web/host_library.js and page_library.js with
// page.js on the page's thread, or with worker_library.js and worker.js
// in a worker). Only the browser build compiles this folder.
#pragma once

#include "displays/web/page.h"

namespace displays::web {

class JsPage final : public Page {
 public:
  void paint(const std::uint8_t* rgba, const PaintFacts& facts) override;
  void showText(const std::string& rows) override;
  void yield(std::uint64_t passes) override;
  bool waitForEvent(int timeoutMs) override;
  bool takeEvent(PageEvent& event) override;
  void beep() override;
  void showRunEnded(bool ended) override;
  void sleep(double ms) override;
  long long pace() override;
  void announce(const std::string& text) override;
  bool hidden() override;
  bool nextAnswer(std::string& utf8) override;
  void answered(const std::string& utf8) override;
  PauseSpan lastPause() override;
  double nowMs() override;
  LocalTime localTime(double ms) override;
  double monotonicMs() override;
};

}  // namespace displays::web
