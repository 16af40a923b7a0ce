// SPDX-License-Identifier: MIT
// The page in headless Chromium, driven from the benchmark.
#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

// The page in headless Chromium (bench/page_rate.js under node), driven
// through its standard input and output: it rests between measurements,
// so that the native loop runs alone meanwhile.
class PageDriver {
 public:
  explicit PageDriver(const std::string& site);
  ~PageDriver();
  PageDriver(const PageDriver&) = delete;
  PageDriver& operator=(const PageDriver&) = delete;

  // The next line the page's driver prints, within `seconds`; empty when
  // none came.
  std::string line(double seconds);
  // Passes a second of the page over `seconds`, unpaced; NaN with `why`
  // set when the page gives none.
  double measure(double seconds, std::string& why);

 private:
  pid_t pid_ = -1;
  int toPage_ = -1;
  int fromPage_ = -1;
  std::string buffer_;
};

}  // namespace bench
