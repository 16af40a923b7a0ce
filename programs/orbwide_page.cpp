// SPDX-License-Identifier: MIT
// ORBWIDE in a browser page: the wide step control (tolerance 5E-5).
#include "app/web/run_page.h"

int main() { app::runInPage(sim::orbwideConfig()); }
