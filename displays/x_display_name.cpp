// SPDX-License-Identifier: MIT
#include "displays/x_display_name.h"

namespace displays {

std::optional<XServerAddress> xServerAddress(std::string_view display) {
  if (display.empty()) return std::nullopt;
  if (display.front() == '/') return XServerAddress{std::string(display), "", 0};
  const std::size_t colon = display.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view protocol;
  std::string_view host = display.substr(0, colon);
  if (const std::size_t slash = host.find('/'); slash != std::string_view::npos) {
    protocol = host.substr(0, slash);
    host.remove_prefix(slash + 1);
  }
  // DECnet's "host::0" is no longer served.
  if (!host.empty() && host.back() == ':') return std::nullopt;
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);  // an IPv6 address in brackets
  }
  // The display number, then perhaps a point and the screen's.
  const std::string_view rest = display.substr(colon + 1);
  std::size_t digits = 0;
  int number = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') {
    number = number * 10 + (rest[digits] - '0');
    if (number > 65535 - kXTcpPortBase) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (digits < rest.size()) {
    const std::string_view screen = rest.substr(digits);
    if (screen.front() != '.' ||
        screen.substr(1).find_first_not_of("0123456789") != std::string_view::npos) {
      return std::nullopt;
    }
  }
  const bool local = protocol == "unix" || protocol == "local" ||
                     (protocol.empty() && (host.empty() || host == "unix"));
  if (local) return XServerAddress{std::string(kXSocketFolder) + std::to_string(number), "", 0};
  if (host.empty()) return std::nullopt;
  return XServerAddress{"", std::string(host), kXTcpPortBase + number};
}

}  // namespace displays
