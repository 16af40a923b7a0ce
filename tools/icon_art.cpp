// SPDX-License-Identifier: MIT
#include "tools/icon_art.h"

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace tools {

namespace {

std::uint32_t at(const IconPicture& p, int x, int y) {
  return p.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(p.size) +
                  static_cast<std::size_t>(x)];
}

// One more of colour c among those seen, in the order first seen.
void countColour(std::vector<std::pair<std::uint32_t, int>>& seen, std::uint32_t c) {
  for (auto& [colour, count] : seen) {
    if (colour == c) {
      ++count;
      return;
    }
  }
  seen.push_back({c, 1});
}

}  // namespace

IconPicture shrinkIcon(const IconPicture& picture, int to) {
  IconPicture out;
  out.size = to;
  out.pixels.assign(static_cast<std::size_t>(to) * static_cast<std::size_t>(to), 0);
  const int from = picture.size;
  for (int ty = 0; ty < to; ++ty) {
    // The rows [y0, y1) that target row ty covers, rounded outwards.
    const int y0 = ty * from / to;
    const int y1 = ((ty + 1) * from + to - 1) / to;
    for (int tx = 0; tx < to; ++tx) {
      const int x0 = tx * from / to;
      const int x1 = ((tx + 1) * from + to - 1) / to;
      // Colours in the order first seen, with their counts.
      std::vector<std::pair<std::uint32_t, int>> seen;
      for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
          const std::uint32_t c = at(picture, x, y);
          if (c == 0) continue;
          countColour(seen, c);
        }
      }
      std::uint32_t chosen = 0;
      int most = 0;
      for (const auto& [colour, count] : seen) {
        if (count > most) {
          chosen = colour;
          most = count;
        }
      }
      out.pixels[static_cast<std::size_t>(ty) * static_cast<std::size_t>(to) +
                 static_cast<std::size_t>(tx)] = chosen;
    }
  }
  return out;
}

std::string iconSvg(const IconPicture& picture) {
  const int n = picture.size;
  // Each colour's runs, colours in the order of their value: the same
  // picture always gives the same file.
  std::map<std::uint32_t, std::string> runs;
  char step[64];
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n;) {
      const std::uint32_t c = at(picture, x, y);
      int end = x + 1;
      while (end < n && at(picture, end, y) == c) ++end;
      if (c != 0) {
        std::snprintf(step, sizeof step, "M%d %dh%dv1h-%dz", x, y, end - x, end - x);
        runs[c] += step;
      }
      x = end;
    }
  }
  std::string svg;
  std::snprintf(step, sizeof step, "%d", n);
  const std::string size = step;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + size + "\" height=\"" + size +
         "\" viewBox=\"0 0 " + size + " " + size + "\" shape-rendering=\"crispEdges\">\n";
  svg += "<rect width=\"" + size + "\" height=\"" + size + "\" fill=\"#000000\"/>\n";
  for (const auto& [colour, path] : runs) {
    std::snprintf(step, sizeof step, "#%06X", static_cast<unsigned>(colour));
    svg += "<path fill=\"" + std::string(step) + "\" d=\"" + path + "\"/>\n";
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace tools
