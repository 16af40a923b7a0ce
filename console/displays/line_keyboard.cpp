#include "console/displays/line_keyboard.h"

#include <cerrno>

#include <poll.h>
#include <unistd.h>

#include "console/displays/signals.h"

#include "console/sjis.h"

namespace console {

namespace {

int utf8SequenceLength(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::vector<Key> keysOfLine(std::string_view line) {
  const SjisCodec& codec = SjisCodec::instance();
  std::vector<Key> keys;
  for (std::size_t i = 0; i < line.size();) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b == 0x03) {
      keys.push_back(Key::of(KeyKind::kBreak));
      ++i;
    } else if (b < 0x20 || b == 0x7F) {
      keys.push_back(Key::of(KeyKind::kIgnored));
      ++i;
    } else if (b < 0x80) {
      keys.push_back(Key::character(SjisChar{{b, 0}, 1}));
      ++i;
    } else {
      const int n = utf8SequenceLength(b);
      bool valid = n > 0 && i + n <= line.size();
      for (int k = 1; valid && k < n; ++k) {
        valid = (static_cast<unsigned char>(line[i + k]) & 0xC0) == 0x80;
      }
      if (!valid) {
        keys.push_back(Key::of(KeyKind::kRefused));
        ++i;
        continue;
      }
      const SjisChar c = codec.fromUtf8(line.substr(i, n));
      keys.push_back(c.length ? Key::character(c) : Key::of(KeyKind::kRefused));
      i += n;
    }
  }
  keys.push_back(Key::of(KeyKind::kEnter));
  return keys;
}

bool LineKeyboard::readLine(std::string& line) {
  for (;;) {
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      line.assign(buffer_, 0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();  // a CR LF file
      return true;
    }
    if (endOfInput_) {
      if (buffer_.empty()) return false;
      line.swap(buffer_);  // a last line without a line end
      buffer_.clear();
      return true;
    }
    // Wait for input or for a signal's wake-up, so that a signal that
    // came just before the wait still ends it.
    signals::throwIfPending();
    pollfd waits[2] = {{fd_, POLLIN, 0}, {signals::wakeFd(), POLLIN, 0}};
    const int ready = ::poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) {
      endOfInput_ = true;
      continue;
    }
    if (ready <= 0 || (waits[1].fd >= 0 && (waits[1].revents & POLLIN))) {
      signals::drainWake();
      signals::throwIfPending();
      if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    }
    char chunk[4096];
    const ssize_t n = ::read(fd_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      endOfInput_ = true;  // the end, or input that can no longer be read
    } else {
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
}

Key LineKeyboard::readKey() {
  if (pending_.empty()) {
    std::string line;
    if (!readLine(line)) return Key::of(KeyKind::kEndOfInput);
    for (const Key& k : keysOfLine(line)) pending_.push_back(k);
  }
  const Key key = pending_.front();
  pending_.pop_front();
  return key;
}

}  // namespace console
