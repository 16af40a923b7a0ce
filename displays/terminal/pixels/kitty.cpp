// SPDX-License-Identifier: MIT
#include "displays/terminal/pixels/kitty.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "displays/picture/compositor.h"

namespace displays::terminal::pixels {

using console::Plane;

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Rows of pixels in a text row's band.
constexpr int kBand = 16;
constexpr int kBands = Plane::kHeight / kBand;
// Fast enough for 60 small rectangles a second, and the whole plane (mostly
// black) comes to a few kilobytes.
constexpr int kDeflateLevel = 6;

// Without edits of the frame, the whole image at most every this many
// frames (15 a second): a few kilobytes each.
constexpr int kWholeImageEvery = 4;

// The image's keys: id, 24-bit RGB, deflated; no answer (q=2), or only an
// error (q=1).
std::string imageKeys(bool hearErrors = false) {
  return "i=" + std::to_string(kKittyImageId) + ",f=24,o=z,q=" + (hearErrors ? "1" : "2");
}

}  // namespace

void appendBase64(std::string_view bytes, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  out.reserve(out.size() + (n + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += kBase64[v & 63];
  }
  if (i + 1 == n) {
    const unsigned v = p[i] << 16;
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == n) {
    const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
    out += kBase64[v >> 18];
    out += kBase64[(v >> 12) & 63];
    out += kBase64[(v >> 6) & 63];
    out += '=';
  }
}

std::string deflateBytes(std::string_view bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()),
                kDeflateLevel) != Z_OK) {
    // Only a lack of memory makes compress2 fail with a buffer of
    // compressBound's size.
    throw std::bad_alloc();
  }
  out.resize(size);
  return out;
}

std::string planeRgb(const Plane& plane, PixelRect rect) {
  std::string rgb;
  rgb.reserve(static_cast<std::size_t>(rect.width) * rect.height * 3);
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      const std::uint32_t c = picture::kPalette[plane.at(x, y) & 7];
      rgb += static_cast<char>(c >> 16);
      rgb += static_cast<char>((c >> 8) & 0xFF);
      rgb += static_cast<char>(c & 0xFF);
    }
  }
  return rgb;
}

void appendKittyCommand(std::string_view keys, std::string_view payload, std::string& out) {
  std::string data;
  appendBase64(payload, data);
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(kKittyChunk, data.size() - at);
    const bool more = at + n < data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += keys;
      if (more) out += ",m=1";
    } else {
      out += more ? "m=1" : "m=0";
    }
    out += ';';
    out.append(data, at, n);
    out += "\x1b\\";
    at += n;
  } while (at < data.size());
}

void appendKittyImage(const Plane& plane, std::string& out) {
  // a=T: transmit and place at the cursor; c, r: scaled over 80 x 25
  // cells; C=1: the cursor stays; z=-1: below the text, above the cells'
  // background.
  const std::string keys = "a=T," + imageKeys() + ",s=" + std::to_string(Plane::kWidth) +
                           ",v=" + std::to_string(Plane::kHeight) + ",c=80,r=25,C=1,z=-1";
  out += "\x1b[H";
  appendKittyCommand(keys, deflateBytes(planeRgb(plane, {0, 0, Plane::kWidth, Plane::kHeight})),
                     out);
}

void appendKittyUpdate(const Plane& plane, PixelRect rect, std::string& out, bool hearErrors) {
  // a=f with r=1: an edit of the image's first (its only) frame, the data
  // at x, y; X=1: the pixels replace what was there.
  const std::string keys = "a=f,r=1,X=1," + imageKeys(hearErrors) + ",x=" + std::to_string(rect.x) +
                           ",y=" + std::to_string(rect.y) + ",s=" + std::to_string(rect.width) +
                           ",v=" + std::to_string(rect.height);
  appendKittyCommand(keys, deflateBytes(planeRgb(plane, rect)), out);
}

std::string_view kittyDelete() {
  static const std::string bytes =
      "\x1b_Ga=d,d=I,i=" + std::to_string(kKittyImageId) + ",q=2\x1b\\";
  return bytes;
}

std::vector<PixelRect> changedRects(const std::uint8_t* before, const std::uint8_t* now) {
  std::vector<PixelRect> rects;
  for (int band = 0; band < kBands; ++band) {
    int left = Plane::kWidth, right = -1, top = -1, bottom = -1;
    for (int y = band * kBand; y < (band + 1) * kBand; ++y) {
      const std::uint8_t* a = before + static_cast<std::size_t>(y) * Plane::kWidth;
      const std::uint8_t* b = now + static_cast<std::size_t>(y) * Plane::kWidth;
      if (std::memcmp(a, b, Plane::kWidth) == 0) continue;
      int x0 = 0;
      while (a[x0] == b[x0]) ++x0;
      int x1 = Plane::kWidth - 1;
      while (a[x1] == b[x1]) --x1;
      left = std::min(left, x0);
      right = std::max(right, x1);
      if (top < 0) top = y;
      bottom = y;
    }
    if (right < 0) continue;
    PixelRect r{left, top, right - left + 1, bottom - top + 1};
    if (!rects.empty()) {
      PixelRect& above = rects.back();
      // Touching bands whose spans overlap are one rectangle.
      if (above.y + above.height == r.y && r.x < above.x + above.width && above.x < r.x + r.width) {
        const int x0 = std::min(above.x, r.x);
        const int x1 = std::max(above.x + above.width, r.x + r.width);
        above = PixelRect{x0, above.y, x1 - x0, r.y + r.height - above.y};
        continue;
      }
    }
    rects.push_back(r);
  }
  return rects;
}

void KittyPainter::paint(const console::Screen& screen, bool all, std::string& out) {
  const Plane& plane = screen.plane;
  const std::uint8_t* now = plane.data();
  const std::size_t size = static_cast<std::size_t>(Plane::kWidth) * Plane::kHeight;
  ++framesSinceWhole_;
  const bool changed = plane.changes() != changes_;
  const bool wholeDue = !edits_ && changed && framesSinceWhole_ >= kWholeImageEvery;
  if (all || !sent_ || resend_ || wholeDue) {
    appendKittyImage(plane, out);
    shown_.assign(now, now + size);
    sent_ = true;
    resend_ = false;
    framesSinceWhole_ = 0;
    changes_ = plane.changes();
    return;
  }
  // Nothing drawn since the last look: nothing to compare. Without edits,
  // the changes wait for the next whole image.
  if (!changed || !edits_) return;
  changes_ = plane.changes();
  for (const PixelRect& r : changedRects(shown_.data(), now)) {
    appendKittyUpdate(plane, r, out, !editAsked_);
    editAsked_ = true;
  }
  shown_.assign(now, now + size);
}

void KittyPainter::takeAnswer(std::string_view answer) {
  // "i=6401;..." with anything but OK: our command failed.
  const std::string id = "i=" + std::to_string(kKittyImageId);
  const std::size_t semicolon = answer.find(';');
  if (semicolon == std::string_view::npos || answer.substr(semicolon + 1) == "OK") return;
  bool ours = false;
  const std::string_view keys = answer.substr(0, semicolon);
  for (std::size_t at = 0; at <= keys.size();) {
    std::size_t comma = keys.find(',', at);
    if (comma == std::string_view::npos) comma = keys.size();
    ours = ours || keys.substr(at, comma - at) == id;
    at = comma + 1;
  }
  if (!ours || !edits_) return;
  edits_ = false;
  resend_ = true;
}

}  // namespace displays::terminal::pixels
