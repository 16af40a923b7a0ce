// SPDX-License-Identifier: MIT
// ORBFINE in a browser page: the fine step control (tolerance 1E-5).
#include "app/web/run_page.h"

int main() { app::runInPage(sim::orbfineConfig()); }
