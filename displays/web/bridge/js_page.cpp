// SPDX-License-Identifier: MIT
#include "displays/web/bridge/js_page.h"

#include <emscripten.h>

// The page's side: displays/web/host_library.js for the calls that return
// at once, wherever the program runs. orbit_page_yield, orbit_page_wait
// and orbit_page_sleep are in displays/web/page_library.js where it runs
// on the page's own thread (they return to the browser and come back
// later: Asyncify), and in displays/web/worker_library.js where it runs
// in a worker of its own (they block the worker).
extern "C" {
void orbit_page_paint(const std::uint8_t* rgba, const std::uint8_t* unlit, int cursorRow,
                      int cursorColumn);
void orbit_page_text(const char* rows);
void orbit_page_yield(double passes);
int orbit_page_wait(int timeoutMs);
int orbit_page_take_event(char* text, int size);
void orbit_page_beep();
void orbit_page_run_ended(int ended);
double orbit_page_now_ms();
int orbit_page_local_time(double ms);
void orbit_page_sleep(double ms);
double orbit_page_pace();
void orbit_page_announce(const char* text);
int orbit_page_hidden();
int orbit_page_next_answer(char* text, int size);
void orbit_page_answered(const char* text);
double orbit_page_pause_count();
double orbit_page_pause_start();
double orbit_page_pause_end();
}

namespace displays::web {

namespace {

// The longest text one event brings: the page cuts longer pastes into
// several events.
constexpr int kEventTextSize = 4096;

}  // namespace

void JsPage::paint(const std::uint8_t* rgba, const PaintFacts& facts) {
  orbit_page_paint(rgba, facts.unlit, facts.cursorRow, facts.cursorColumn);
}

void JsPage::showText(const std::string& rows) { orbit_page_text(rows.c_str()); }

void JsPage::yield(std::uint64_t passes) {
  countTurn();
  orbit_page_yield(static_cast<double>(passes));
}

bool JsPage::waitForEvent(int timeoutMs) {
  countTurn();
  return orbit_page_wait(timeoutMs) != 0;
}

bool JsPage::takeEvent(PageEvent& event) {
  static char text[kEventTextSize];
  const int kind = orbit_page_take_event(text, kEventTextSize);
  if (kind < 0) return false;
  event.kind = static_cast<PageEventKind>(kind);
  event.text.assign(event.kind == PageEventKind::kText ? text : "");
  return true;
}

void JsPage::beep() { orbit_page_beep(); }

void JsPage::showRunEnded(bool ended) { orbit_page_run_ended(ended ? 1 : 0); }

void JsPage::sleep(double ms) {
  countTurn();
  orbit_page_sleep(ms);
}

long long JsPage::pace() { return static_cast<long long>(orbit_page_pace()); }

void JsPage::announce(const std::string& text) { orbit_page_announce(text.c_str()); }

bool JsPage::hidden() { return orbit_page_hidden() != 0; }

bool JsPage::nextAnswer(std::string& utf8) {
  static char text[kEventTextSize];
  if (orbit_page_next_answer(text, kEventTextSize) == 0) return false;
  utf8.assign(text);
  return true;
}

void JsPage::answered(const std::string& utf8) { orbit_page_answered(utf8.c_str()); }

PauseSpan JsPage::lastPause() {
  return PauseSpan{static_cast<std::uint64_t>(orbit_page_pause_count()), orbit_page_pause_start(),
                   orbit_page_pause_end()};
}

double JsPage::nowMs() { return orbit_page_now_ms(); }

LocalTime JsPage::localTime(double ms) {
  const int s = orbit_page_local_time(ms);
  return LocalTime{s / 3600, s / 60 % 60, s % 60};
}

double JsPage::monotonicMs() { return emscripten_get_now(); }

}  // namespace displays::web
