// SPDX-License-Identifier: MIT
// The page's side of displays/web/bridge/js_page.cpp where the program
// runs on the page's own thread: the three calls that give the browser
// back its thread and return later (Asyncify; they are listed in
// ASYNCIFY_IMPORTS). The work is done by OrbitPage (displays/web/page.js);
// the other calls are in host_library.js.
mergeInto(LibraryManager.library, {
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
});
