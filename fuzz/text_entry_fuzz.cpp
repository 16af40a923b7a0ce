// SPDX-License-Identifier: MIT
// The text entry against an independent reading that walks the entry
// character by character (a double-byte character never holds a blank, a
// quote or a comma of its own), and a quoted text's round trip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/number_entry.h"
#include "console/sjis.h"

namespace {

using console::EntryStatus;
using console::TextEntry;

// The characters of an entry as [begin, end) byte ranges.
std::vector<std::pair<std::size_t, std::size_t>> characters(std::string_view s) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 1;
    if (console::isLeadByte(static_cast<std::uint8_t>(s[i])) && i + 1 < s.size() &&
        console::isTrailByte(static_cast<std::uint8_t>(s[i + 1]))) {
      n = 2;
    }
    out.push_back({i, i + n});
    i += n;
  }
  return out;
}

TextEntry expectedReading(std::string_view s) {
  const auto chars = characters(s);
  auto is = [&](std::size_t k, char c) {
    return chars[k].second - chars[k].first == 1 && s[chars[k].first] == c;
  };
  std::size_t first = 0;
  std::size_t last = chars.size();  // one past
  while (first < last && is(first, ' ')) ++first;
  while (last > first && is(last - 1, ' ')) --last;
  if (first == last) return {EntryStatus::kOk, ""};
  if (is(first, '"')) {
    for (std::size_t k = first + 1; k < last; ++k) {
      if (!is(k, '"')) continue;
      if (k + 1 != last) return {EntryStatus::kRefused, ""};
      return {EntryStatus::kOk,
              std::string(s.substr(chars[first].second, chars[k].first - chars[first].second))};
    }
    return {EntryStatus::kOk, std::string(s.substr(chars[first].second))};
  }
  for (std::size_t k = first; k < last; ++k) {
    if (is(k, ',')) return {EntryStatus::kRefused, ""};
  }
  return {EntryStatus::kOk,
          std::string(s.substr(chars[first].first, chars[last - 1].second - chars[first].first))};
}

void check(std::string_view entry, const TextEntry& got, const TextEntry& want) {
  if (got.status == want.status && got.value == want.value) return;
  std::fprintf(stderr, "entry \"%.*s\": status %d \"%s\", expected %d \"%s\"\n",
               static_cast<int>(entry.size()), entry.data(), static_cast<int>(got.status),
               got.value.c_str(), static_cast<int>(want.status), want.value.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check(text, console::readTextEntry(text), expectedReading(text));
  // Quoted, any text without a quote comes back as it was, blanks and
  // commas included.
  if (text.find('"') == std::string_view::npos) {
    const std::string quoted = "  \"" + std::string(text) + "\" ";
    check(quoted, console::readTextEntry(quoted), {EntryStatus::kOk, std::string(text)});
  }
  return 0;
}
