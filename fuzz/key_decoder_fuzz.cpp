// SPDX-License-Identifier: MIT
// The terminal's key decoder fed arbitrary bytes, with the pause that
// resolves a lone ESC at arbitrary moments (a byte 0xFF in the input) and
// the typed-ahead keys sometimes discarded (0xFE).
//
// Checked: at most two keys for each byte; every character key a real
// Shift JIS character (printable ASCII, half-width katakana, or a valid
// lead and trail pair that the codec knows) that the codec takes to UTF-8
// and back to itself; nothing pending after a flush; a reply possible only
// while a sequence is pending; and the same keys whether the bytes come in
// one read or one by one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/sjis.h"
#include "displays/terminal/key_decoder.h"

namespace {

using console::Key;
using console::KeyKind;

[[noreturn]] void fail(const char* what, std::size_t at) {
  std::fprintf(stderr, "%s (byte %zu)\n", what, at);
  std::abort();
}

void checkKey(const Key& k, std::size_t at) {
  if (k.kind != KeyKind::kChar) {
    if (k.ch.length != 0) fail("a key that is no character carries bytes", at);
    return;
  }
  const auto b0 = k.ch.bytes[0];
  if (k.ch.length == 1) {
    if (!((b0 >= 0x20 && b0 <= 0x7E) || (b0 >= 0xA1 && b0 <= 0xDF)))
      fail("a bad one-byte character", at);
  } else if (k.ch.length == 2) {
    if (!console::isLeadByte(b0) || !console::isTrailByte(k.ch.bytes[1])) {
      fail("a bad double-byte character", at);
    }
  } else {
    fail("a character of no length", at);
  }
  const console::SjisCodec& codec = console::SjisCodec::instance();
  const std::string_view u = codec.toUtf8(k.ch);
  if (u.empty()) fail("a character the codec does not know", at);
  const console::SjisChar back = codec.fromUtf8(u);
  if (back.length != k.ch.length || back.bytes[0] != k.ch.bytes[0] ||
      (k.ch.length == 2 && back.bytes[1] != k.ch.bytes[1])) {
    fail("a character that does not read back", at);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  displays::terminal::KeyDecoder byByte;
  displays::terminal::KeyDecoder byRun;
  std::vector<Key> one;
  std::vector<Key> all;
  std::vector<Key> keys;
  std::size_t runStart = 0;
  // The bytes since the last flush go to `byRun` in one piece.
  auto feedRun = [&](std::size_t end) {
    byRun.feed(std::string_view(reinterpret_cast<const char*>(data) + runStart, end - runStart),
               all);
  };
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0xFF || data[i] == 0xFE) {
      feedRun(i);
      runStart = i + 1;
      if (data[i] == 0xFF) {
        byByte.flush(one);
        byRun.flush(all);
        if (byByte.pending() || byRun.pending()) fail("pending after a flush", i);
      } else {
        byByte.reset();
        byRun.reset();
        if (one != all) fail("reading in one piece differs", i);
        one.clear();
        all.clear();
      }
      continue;
    }
    keys.clear();
    byByte.feed(data[i], keys);
    if (keys.size() > 2) fail("more than two keys for one byte", i);
    if (byByte.mayBeReply() && !byByte.pending()) fail("a reply possible with nothing pending", i);
    for (const Key& k : keys) checkKey(k, i);
    one.insert(one.end(), keys.begin(), keys.end());
  }
  feedRun(size);
  byByte.flush(one);
  byRun.flush(all);
  if (one != all) fail("reading in one piece differs", size);
  for (const Key& k : all) checkKey(k, size);
  return 0;
}
