// SPDX-License-Identifier: MIT
// The worker's side of displays/web/bridge/js_page.cpp: the same calls as
// displays/web/page_library.js, done by OrbitWorker (displays/web/worker.js).
// Here orbit_page_yield, orbit_page_wait and orbit_page_sleep return
// when they are done: a worker may block.
mergeInto(LibraryManager.library, {
  orbit_page_paint: function(rgba, unlit, cursorRow, cursorColumn) {
    OrbitWorker.paint(HEAPU8, rgba, unlit, cursorRow, cursorColumn);
  },
  orbit_page_text: function(rows) {
    OrbitWorker.showText(UTF8ToString(rows));
  },
  orbit_page_yield: function(passes) {
    OrbitWorker.yieldNow(passes);
  },
  orbit_page_wait: function(timeoutMs) {
    return OrbitWorker.waitForEvent(timeoutMs);
  },
  orbit_page_sleep: function(ms) {
    OrbitWorker.sleep(ms);
  },
  orbit_page_pace: function() {
    return OrbitWorker.pace();
  },
  orbit_page_take_event: function(text, size) {
    var event = OrbitWorker.takeEvent();
    if (!event) return -1;
    stringToUTF8(event.text, text, size);
    return event.kind;
  },
  orbit_page_beep: function() {
    OrbitWorker.beep();
  },
  orbit_page_run_ended: function(ended) {
    OrbitWorker.runEnded(ended !== 0);
  },
  orbit_page_now_ms: function() {
    return Date.now();
  },
  orbit_page_announce: function(text) {
    OrbitWorker.announce(UTF8ToString(text));
  },
  orbit_page_hidden: function() {
    return OrbitWorker.hidden();
  },
  orbit_page_next_answer: function(text, size) {
    var answer = OrbitWorker.nextAnswer();
    if (answer === null) return 0;
    stringToUTF8(answer, text, size);
    return 1;
  },
  orbit_page_answered: function(text) {
    OrbitWorker.answered(UTF8ToString(text));
  },
  orbit_page_pause_count: function() {
    return OrbitWorker.pauses().count;
  },
  orbit_page_pause_start: function() {
    return OrbitWorker.pauses().startMs;
  },
  orbit_page_pause_end: function() {
    return OrbitWorker.pauses().endMs;
  },
  orbit_page_local_time: function(ms) {
    var d = new Date(ms);
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
  },
});
