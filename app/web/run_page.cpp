// SPDX-License-Identifier: MIT
// What both programs run in the browser: the page's canvas is the one
// display and the page the keyboard; the time comes from the browser's
// clock. A run that ends leaves its last screen, and a key runs the
// program again, with everything made afresh.
#include "app/web/run_page.h"

#include <memory>

#include "app/pace.h"
#include "app/web/clock_across_pauses.h"
#include "app/web/page_pace.h"
#include "console/console.h"
#include "displays/web/bridge/js_page.h"
#include "displays/web/page_clock.h"
#include "displays/web/web_display.h"

namespace app {

void runInPage(const sim::ProgramConfig& config) {
  displays::web::JsPage page;
  displays::web::PageClock pageClock(page);
  app::ClockAcrossPauses clock(page, pageClock);
  for (;;) {
    // The screen alone is some 300 KB: the run's state lives on the heap.
    auto display = std::make_unique<displays::web::WebDisplay>(page);
    // The pace control beside the canvas: the loop meets the page through
    // the pacer, which passes straight through while it is unpaced.
    app::PagePaceTimer paceTimer(page);
    app::PassPacer pacer(paceTimer);
    display->setPaceControl(&pacer);
    app::PacedDisplay paced(*display, pacer);
    // Input and output are the page: the key wait after a break or an
    // error report waits.
    auto con = std::make_unique<console::Console>(*display, paced, true);
    auto program = std::make_unique<sim::Program>(*con, clock, config);
    clock.watch(program.get());
    program->run();
    clock.watch(nullptr);
    display->awaitAnotherRun();
  }
}

}  // namespace app
