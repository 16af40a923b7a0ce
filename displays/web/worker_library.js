// SPDX-License-Identifier: MIT
// The worker's side of displays/web/bridge/js_page.cpp: the three calls
// that let the browser run, done by OrbitWorker (displays/web/worker.js).
// Here they return when they are done: a worker may block. The other
// calls are in host_library.js.
mergeInto(LibraryManager.library, {
  orbit_page_yield: function(passes) {
    OrbitWorker.yieldNow(passes);
  },
  orbit_page_wait: function(timeoutMs) {
    return OrbitWorker.waitForEvent(timeoutMs);
  },
  orbit_page_sleep: function(ms) {
    OrbitWorker.sleep(ms);
  },
});
