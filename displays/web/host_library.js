// SPDX-License-Identifier: MIT
// The calls of displays/web/bridge/js_page.cpp that return at once, the
// same wherever the program runs: done by OrbitHost, which is OrbitPage
// (displays/web/page.js) on the page's own thread and OrbitWorker
// (displays/web/worker.js) in a worker of its own. The three that let the
// browser run (orbit_page_yield, orbit_page_wait, orbit_page_sleep) differ
// between the two: page_library.js and worker_library.js.
mergeInto(LibraryManager.library, {
  orbit_page_paint: function(rgba, unlit, cursorRow, cursorColumn) {
    OrbitHost.paint(HEAPU8, rgba, unlit, cursorRow, cursorColumn);
  },
  orbit_page_text: function(rows) {
    OrbitHost.showText(UTF8ToString(rows));
  },
  orbit_page_pace: function() {
    return OrbitHost.pace();
  },
  orbit_page_take_event: function(text, size) {
    var event = OrbitHost.takeEvent();
    if (!event) return -1;
    stringToUTF8(event.text || '', text, size);
    return event.kind;
  },
  orbit_page_beep: function() {
    OrbitHost.beep();
  },
  orbit_page_run_ended: function(ended) {
    OrbitHost.runEnded(ended !== 0);
  },
  orbit_page_now_ms: function() {
    return Date.now();
  },
  orbit_page_announce: function(text) {
    OrbitHost.announce(UTF8ToString(text));
  },
  orbit_page_hidden: function() {
    return OrbitHost.hidden() ? 1 : 0;
  },
  orbit_page_next_answer: function(text, size) {
    var answer = OrbitHost.nextAnswer();
    if (answer === null) return 0;
    stringToUTF8(answer, text, size);
    return 1;
  },
  orbit_page_answered: function(text) {
    OrbitHost.answered(UTF8ToString(text));
  },
  orbit_page_pause_count: function() {
    return OrbitHost.pauses().count;
  },
  orbit_page_pause_start: function() {
    return OrbitHost.pauses().startMs;
  },
  orbit_page_pause_end: function() {
    return OrbitHost.pauses().endMs;
  },
  orbit_page_local_time: function(ms) {
    var d = new Date(ms);
    return d.getHours() * 3600 + d.getMinutes() * 60 + d.getSeconds();
  },
});
