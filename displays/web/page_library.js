// SPDX-License-Identifier: MIT
// The page's side of displays/web/bridge/js_page.cpp: what the C++ display,
// keyboard and clock call. The work is done by OrbitPage (displays/web/page.js).
// orbit_page_yield, orbit_page_wait and orbit_page_sleep give the browser back its thread
// and return later (Asyncify); they are listed in ASYNCIFY_IMPORTS.
mergeInto(LibraryManager.library, {
  orbit_page_paint: function(rgba, unlit, cursorRow, cursorColumn) {
    OrbitPage.paint(HEAPU8, rgba, unlit, cursorRow, cursorColumn);
  },
  orbit_page_text: function(rows) {
    OrbitPage.showText(UTF8ToString(rows));
  },
  orbit_page_yield: function(passes) {
    return Asyncify.handleSleep(function(wakeUp) {
      OrbitPage.yieldThen(passes, wakeUp);
    });
  },
  orbit_page_wait: function(timeoutMs) {
    return Asyncify.handleSleep(function(wakeUp) {
      OrbitPage.waitForEvent(timeoutMs, wakeUp);
    });
  },
  orbit_page_sleep: function(ms) {
    return Asyncify.handleSleep(function(wakeUp) {
      OrbitPage.sleepThen(ms, wakeUp);
    });
  },
  orbit_page_pace: function() {
    return OrbitPage.pace();
  },
  orbit_page_take_event: function(text, size) {
    var event = OrbitPage.takeEvent();
    if (!event) return -1;
    stringToUTF8(event.text || '', text, size);
    return event.kind;
  },
  orbit_page_beep: function() {
    OrbitPage.beep();
  },
  orbit_page_run_ended: function(ended) {
    OrbitPage.runEnded(ended !== 0);
  },
  orbit_page_now_ms: function() {
    return Date.now();
  },
  orbit_page_announce: function(text) {
    OrbitPage.announce(UTF8ToString(text));
  },
  orbit_page_hidden: function() {
    return document.hidden ? 1 : 0;
  },
  orbit_page_next_answer: function(text, size) {
    var answer = OrbitPage.nextAnswer();
    if (answer === null) return 0;
    stringToUTF8(answer, text, size);
    return 1;
  },
  orbit_page_answered: function(text) {
    OrbitPage.answered(UTF8ToString(text));
  },
  orbit_page_pause_count: function() {
    return OrbitPage.pauses().count;
  },
  orbit_page_pause_start: function() {
    return OrbitPage.pauses().startMs;
  },
  orbit_page_pause_end: function() {
    return OrbitPage.pauses().endMs;
  },
  orbit_page_local_time: function(ms) {
    var d = new Date(ms);
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
  },
});
