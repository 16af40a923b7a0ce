// SPDX-License-Identifier: MIT
// The terminal's pixels checked against their formats: the kitty images
// decoded here (base64, zlib) and applied as a terminal applies them, the
// sixel images read back by libsixel; the scaling to the cells and what a
// painter sends when little or nothing changed.
#include <gtest/gtest.h>
#include <sixel/sixel.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/sjis.h"
#include "displays/picture/compositor.h"
#include "displays/terminal/graphics_probe.h"
#include "displays/terminal/pixels/kitty.h"
#include "displays/terminal/pixels/sixel.h"

namespace {

using console::Plane;
using console::Screen;
using displays::terminal::CellPixels;
using displays::terminal::Graphics;
using displays::terminal::GraphicsChoice;
using displays::terminal::GraphicsProbe;
using displays::terminal::TerminalReply;
namespace px = displays::terminal::pixels;

std::unique_ptr<Screen> blankScreen() { return std::make_unique<Screen>(); }

// A fixture with every colour: lines, a circle, single pixels at the edges.
std::unique_ptr<Screen> drawnScreen() {
  auto s = blankScreen();
  s->plane.drawLine(0, 200, 639, 200, 7);
  s->plane.drawLine(320, 0, 320, 399, 7);
  s->plane.drawCircle(320, 200, 3, 6);
  s->plane.drawCircle(440, 200, 120, 5);
  for (int c = 1; c <= 7; ++c)
    s->plane.drawLine(10.0f * c, 30, 10.0f * c + 200, 390, static_cast<std::uint8_t>(c));
  s->plane.drawLine(639, 399, 639, 399, 2);
  s->plane.drawLine(0, 0, 0, 0, 3);
  return s;
}

/*** A kitty terminal, as far as the display's commands go ***/

std::string base64Decode(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    if (c == '=') break;
    const int v = value(c);
    if (v < 0) ADD_FAILURE() << "not base64: " << c;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

std::string inflate(const std::string& data, std::size_t size) {
  std::string out(size, '\0');
  uLongf n = static_cast<uLongf>(size);
  EXPECT_EQ(Z_OK, uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                             reinterpret_cast<const Bytef*>(data.data()),
                             static_cast<uLong>(data.size())));
  EXPECT_EQ(size, n) << "the data is not the size its keys say";
  return out;
}

// One graphics command, its chunks joined: its keys and its payload.
struct Command {
  std::map<std::string, std::string> keys;
  std::string payload;  // decoded from base64, still compressed
  int chunks = 0;
};

// Reads the commands of `bytes`, checking the chunking rules on the way:
// at most 4096 bytes of data a chunk, m=1 on all but the last, and the
// continuing chunks with nothing but m. Cursor moves between them are
// collected in `other`.
std::vector<Command> readCommands(std::string_view bytes, std::string* other = nullptr) {
  std::vector<Command> commands;
  bool continuing = false;
  std::string data;
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes.substr(at, 3) != "\x1b_G") {
      if (other) *other += bytes[at];
      ++at;
      continue;
    }
    const std::size_t end = bytes.find("\x1b\\", at);
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "a command without its end";
      break;
    }
    const std::string_view body = bytes.substr(at + 3, end - at - 3);
    at = end + 2;
    const std::size_t semicolon = body.find(';');
    const std::string_view keyText = body.substr(0, semicolon);
    const std::string_view chunk =
        semicolon == std::string_view::npos ? std::string_view() : body.substr(semicolon + 1);
    EXPECT_LE(chunk.size(), px::kKittyChunk);
    std::map<std::string, std::string> keys;
    for (std::size_t k = 0; k <= keyText.size() && !keyText.empty();) {
      std::size_t comma = keyText.find(',', k);
      if (comma == std::string_view::npos) comma = keyText.size();
      const std::string_view pair = keyText.substr(k, comma - k);
      const std::size_t eq = pair.find('=');
      keys[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
      k = comma + 1;
    }
    if (continuing) {
      EXPECT_EQ(1u, keys.size()) << "a continuing chunk carries only m";
      if (commands.empty()) return commands;
      ++commands.back().chunks;
    } else {
      commands.push_back({keys, {}, 1});
      data.clear();
    }
    data += chunk;
    continuing = keys.count("m") != 0 && keys["m"] == "1";
    if (!continuing) commands.back().payload = base64Decode(data);
  }
  EXPECT_FALSE(continuing) << "the last chunk said more would come";
  return commands;
}

int number(const Command& c, const char* key) {
  const auto it = c.keys.find(key);
  return it == c.keys.end() ? 0 : std::atoi(it->second.c_str());
}

// The image as the terminal keeps it: RGB bytes of 640 x 400, built from
// the display's commands as the protocol says.
struct KittyImage {
  std::string rgb;
  bool placed = false;
  void apply(const Command& c) {
    EXPECT_EQ("24", c.keys.at("f"));
    EXPECT_EQ("z", c.keys.at("o"));
    // No answer, or only an error to an edit (answers come in as keys).
    EXPECT_TRUE(c.keys.at("q") == "2" || (c.keys.at("a") == "f" && c.keys.at("q") == "1"))
        << c.keys.at("q");
    EXPECT_EQ(std::to_string(px::kKittyImageId), c.keys.at("i"));
    const int w = number(c, "s");
    const int h = number(c, "v");
    const std::string pixels = inflate(c.payload, static_cast<std::size_t>(w) * h * 3);
    const std::string action = c.keys.at("a");
    if (action == "T") {
      EXPECT_EQ(Plane::kWidth, w);
      EXPECT_EQ(Plane::kHeight, h);
      EXPECT_EQ("80", c.keys.at("c"));
      EXPECT_EQ("25", c.keys.at("r"));
      EXPECT_EQ("1", c.keys.at("C")) << "the cursor must stay";
      EXPECT_LT(number(c, "z"), 0) << "below the text";
      rgb = pixels;
      placed = true;
    } else {
      ASSERT_EQ("f", action);
      ASSERT_TRUE(placed) << "an edit before the image";
      EXPECT_EQ("1", c.keys.at("r")) << "the edit of the first frame";
      const int x0 = number(c, "x");
      const int y0 = number(c, "y");
      ASSERT_LE(x0 + w, Plane::kWidth);
      ASSERT_LE(y0 + h, Plane::kHeight);
      for (int y = 0; y < h; ++y) {
        rgb.replace(static_cast<std::size_t>((y0 + y) * Plane::kWidth + x0) * 3,
                    static_cast<std::size_t>(w) * 3, pixels, static_cast<std::size_t>(y * w) * 3,
                    static_cast<std::size_t>(w) * 3);
      }
    }
  }
};

// The plane's RGB bytes, from the palette.
std::string rgbOf(const Plane& plane) {
  std::string rgb;
  for (int y = 0; y < Plane::kHeight; ++y) {
    for (int x = 0; x < Plane::kWidth; ++x) {
      const std::uint32_t c = displays::picture::kPalette[plane.at(x, y)];
      rgb += {static_cast<char>(c >> 16), static_cast<char>(c >> 8), static_cast<char>(c)};
    }
  }
  return rgb;
}

TEST(Base64, AsTheStandardGivesIt) {
  const std::pair<std::string, std::string> cases[] = {{"", ""},
                                                       {"f", "Zg=="},
                                                       {"fo", "Zm8="},
                                                       {"foo", "Zm9v"},
                                                       {"foob", "Zm9vYg=="},
                                                       {"fooba", "Zm9vYmE="},
                                                       {"foobar", "Zm9vYmFy"},
                                                       {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [in, want] : cases) {
    std::string out;
    px::appendBase64(in, out);
    EXPECT_EQ(want, out) << in;
    EXPECT_EQ(in, base64Decode(out));
  }
}

TEST(KittyImages, TheWholePlaneDecodesToItsPixels) {
  const auto screen = drawnScreen();
  std::string bytes;
  px::appendKittyImage(screen->plane, bytes);
  EXPECT_EQ(0u, bytes.find("\x1b[H")) << "placed at the console's first cell";
  const std::vector<Command> commands = readCommands(bytes.substr(3));
  ASSERT_EQ(1u, commands.size());
  KittyImage image;
  image.apply(commands[0]);
  EXPECT_EQ(rgbOf(screen->plane), image.rgb);
  // Compressed, the mostly black plane is far smaller than its pixels.
  EXPECT_LT(bytes.size(), 40'000u);
}

TEST(KittyImages, ALargeImageComesInChunks) {
  // Noise does not compress: many chunks.
  auto screen = blankScreen();
  std::srand(7);
  for (int i = 0; i < 40000; ++i) {
    const float x = static_cast<float>(std::rand() % 640),
                y = static_cast<float>(std::rand() % 400);
    screen->plane.drawLine(x, y, x, y, static_cast<std::uint8_t>(std::rand() % 8));
  }
  std::string bytes;
  px::appendKittyImage(screen->plane, bytes);
  const std::vector<Command> commands = readCommands(bytes.substr(3));
  ASSERT_EQ(1u, commands.size());
  EXPECT_GT(commands[0].chunks, 3);
  KittyImage image;
  image.apply(commands[0]);
  EXPECT_EQ(rgbOf(screen->plane), image.rgb);
}

TEST(KittyImages, ThePainterSendsTheChangesThatMakeTheNewPlane) {
  auto screen = drawnScreen();
  px::KittyPainter painter;
  std::string bytes;
  painter.paint(*screen, true, bytes);
  KittyImage image;
  for (const Command& c : readCommands(bytes)) image.apply(c);
  ASSERT_EQ(rgbOf(screen->plane), image.rgb);

  // The marker moves and the trail grows: a few small edits, no new image.
  struct Step {
    const char* name;
    void (*draw)(Plane&);
    std::size_t maxBytes;
  };
  const Step steps[] = {
      {"a pixel", [](Plane& p) { p.drawLine(100, 100, 100, 100, 4); }, 200},
      {"a marker moved",
       [](Plane& p) {
         p.drawCircle(400, 300, 3, 0);
         p.drawCircle(401, 301, 3, 5);
       },
       600},
      {"two far apart",
       [](Plane& p) {
         p.drawLine(5, 5, 6, 6, 1);
         p.drawLine(630, 390, 633, 392, 2);
       },
       600},
      {"a line through many bands", [](Plane& p) { p.drawLine(600, 10, 610, 380, 6); }, 4000},
      {"erased", [](Plane& p) { p.drawLine(600, 10, 610, 380, 0); }, 4000},
  };
  for (const Step& step : steps) {
    step.draw(screen->plane);
    std::string more;
    std::string other;
    painter.paint(*screen, false, more);
    const std::vector<Command> commands = readCommands(more, &other);
    ASSERT_FALSE(commands.empty()) << step.name;
    for (const Command& c : commands) {
      EXPECT_EQ("f", c.keys.at("a")) << step.name;
      image.apply(c);
    }
    EXPECT_EQ("", other) << step.name << ": an edit needs no cursor";
    EXPECT_EQ(rgbOf(screen->plane), image.rgb) << step.name;
    EXPECT_LE(more.size(), step.maxBytes) << step.name;
  }
  // Nothing drawn, nothing sent; a whole repaint sends the image again.
  std::string none;
  painter.paint(*screen, false, none);
  EXPECT_EQ("", none);
  std::string whole;
  painter.paint(*screen, true, whole);
  ASSERT_EQ(1u, readCommands(whole).size());
  EXPECT_EQ("T", readCommands(whole)[0].keys.at("a"));
}

// A terminal that speaks the protocol without its frames says so to the
// first edit, the only one that asks: from then on the whole image goes,
// at most every fourth frame, and it is always the plane as it stands.
TEST(KittyImages, WithoutFrameEditsTheWholeImageGoesInstead) {
  auto screen = drawnScreen();
  px::KittyPainter painter;
  std::string bytes;
  painter.paint(*screen, true, bytes);
  KittyImage image;
  for (const Command& c : readCommands(bytes)) image.apply(c);
  screen->plane.drawLine(50, 50, 60, 60, 4);
  std::string edit;
  painter.paint(*screen, false, edit);
  const std::vector<Command> first = readCommands(edit);
  ASSERT_EQ(1u, first.size());
  EXPECT_EQ("1", first[0].keys.at("q")) << "the first edit asks to hear of an error";
  screen->plane.drawLine(70, 50, 80, 60, 4);
  std::string second;
  painter.paint(*screen, false, second);
  EXPECT_EQ("2", readCommands(second).at(0).keys.at("q")) << "only the first";
  // Answers that are not about the image, or say OK, change nothing.
  painter.takeAnswer("i=31;OK");
  painter.takeAnswer("i=6401;OK");
  painter.takeAnswer("i=7;EINVAL:other");
  EXPECT_TRUE(painter.edits());
  painter.takeAnswer("i=6401;EINVAL:unknown action");
  EXPECT_FALSE(painter.edits());
  // The next frame: the whole image, right away.
  std::string whole;
  painter.paint(*screen, false, whole);
  std::vector<Command> commands = readCommands(whole.substr(whole.find("\x1b_G")));
  ASSERT_EQ(1u, commands.size());
  EXPECT_EQ("T", commands[0].keys.at("a"));
  image.apply(commands[0]);
  EXPECT_EQ(rgbOf(screen->plane), image.rgb);
  // Then a change a frame: the whole image every fourth frame only, and no
  // edit in between.
  int wholes = 0;
  for (int frame = 0; frame < 12; ++frame) {
    screen->plane.drawLine(static_cast<float>(100 + frame), 100, static_cast<float>(100 + frame),
                           110, 6);
    std::string out;
    painter.paint(*screen, false, out);
    if (out.empty()) continue;
    commands = readCommands(out.substr(out.find("\x1b_G")));
    ASSERT_EQ(1u, commands.size());
    EXPECT_EQ("T", commands[0].keys.at("a"));
    image.apply(commands[0]);
    EXPECT_EQ(rgbOf(screen->plane), image.rgb);
    ++wholes;
  }
  EXPECT_EQ(3, wholes);
}

TEST(KittyImages, TheHandBackDeletesTheImageAndItsData) {
  const std::vector<Command> commands = readCommands(px::kittyDelete());
  ASSERT_EQ(1u, commands.size());
  EXPECT_EQ("d", commands[0].keys.at("a"));
  EXPECT_EQ("I", commands[0].keys.at("d")) << "upper case frees the data";
  EXPECT_EQ(std::to_string(px::kKittyImageId), commands[0].keys.at("i"));
  EXPECT_EQ("2", commands[0].keys.at("q"));
}

TEST(KittyImages, ChangedRectanglesPerBandMergedWhereTheyTouch) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> pixels;  // changed (x, y)
    std::vector<px::PixelRect> rects;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one pixel", {{5, 7}}, {{5, 7, 1, 1}}},
      {"a span within a band", {{5, 1}, {50, 14}}, {{5, 1, 46, 14}}},
      {"far apart in one band", {{0, 3}, {639, 3}}, {{0, 3, 640, 1}}},
      {"two bands apart", {{10, 0}, {10, 40}}, {{10, 0, 1, 1}, {10, 40, 1, 1}}},
      {"touching bands, overlapping spans", {{10, 15}, {11, 16}, {10, 16}}, {{10, 15, 2, 2}}},
      {"touching bands, spans apart", {{10, 15}, {300, 16}}, {{10, 15, 1, 1}, {300, 16, 1, 1}}},
      {"the last pixel", {{639, 399}}, {{639, 399, 1, 1}}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> before(640 * 400, 0), now(640 * 400, 0);
    for (auto [x, y] : c.pixels) now[static_cast<std::size_t>(y) * 640 + x] = 3;
    EXPECT_EQ(c.rects, px::changedRects(before.data(), now.data())) << c.name;
  }
}

/*** Sixel, read back by libsixel ***/

struct Decoded {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB
};

Decoded decodeSixel(const std::string& bytes) {
  Decoded d;
  unsigned char* pixels = nullptr;
  unsigned char* palette = nullptr;
  int colours = 0;
  std::string copy = bytes;
  const SIXELSTATUS status =
      sixel_decode_raw(reinterpret_cast<unsigned char*>(copy.data()), static_cast<int>(copy.size()),
                       &pixels, &d.width, &d.height, &palette, &colours, nullptr);
  EXPECT_TRUE(SIXEL_SUCCEEDED(status)) << "libsixel refused the image";
  if (!SIXEL_SUCCEEDED(status)) return d;
  for (int i = 0; i < d.width * d.height; ++i) {
    const unsigned char* c = &palette[pixels[i] * 3];
    d.rgb.push_back((std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2]);
  }
  std::free(pixels);
  std::free(palette);
  return d;
}

px::ColourImage patternImage(int w, int h) {
  px::ColourImage image{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Runs of one colour (for the run counts), stripes and single pixels.
      std::uint8_t c = static_cast<std::uint8_t>((x / 9 + y / 5) % 8);
      if ((x * 7 + y * 3) % 23 == 0) c = static_cast<std::uint8_t>((c + 3) % 8);
      image.pixels[static_cast<std::size_t>(y) * w + x] = c;
    }
  }
  return image;
}

TEST(SixelImages, LibsixelReadsBackEveryPixelInItsColour) {
  // Heights on either side of a band's six rows, widths of cells.
  const std::pair<int, int> sizes[] = {{8, 16}, {37, 19}, {80, 6}, {10, 1}, {640, 17}, {9, 13}};
  for (auto [w, h] : sizes) {
    const px::ColourImage image = patternImage(w, h);
    std::string bytes;
    px::appendSixel(image, bytes);
    ASSERT_EQ(0u, bytes.find("\x1bP0;1;0q")) << "a transparent background";
    ASSERT_TRUE(bytes.ends_with("\x1b\\"));
    const Decoded d = decodeSixel(bytes);
    EXPECT_EQ(w, d.width);
    EXPECT_EQ(h, d.height) << "nothing painted past the image's own rows";
    ASSERT_EQ(static_cast<std::size_t>(w) * h, d.rgb.size());
    int wrong = 0;
    for (int i = 0; i < w * h; ++i) {
      wrong += d.rgb[static_cast<std::size_t>(i)] !=
               displays::picture::kPalette[image.pixels[static_cast<std::size_t>(i)]];
    }
    EXPECT_EQ(0, wrong) << w << " x " << h;
  }
}

TEST(SixelImages, RunsAreCountedAndOnlyUsedColoursDefined) {
  px::ColourImage image{100, 6, std::vector<std::uint8_t>(600, 0)};
  for (int x = 0; x < 100; ++x) image.pixels[static_cast<std::size_t>(2 * 100 + x)] = 6;
  std::string bytes;
  px::appendSixel(image, bytes);
  EXPECT_NE(std::string::npos, bytes.find("!100")) << bytes;
  EXPECT_NE(std::string::npos, bytes.find("#6;2;100;100;0"));
  EXPECT_EQ(std::string::npos, bytes.find("#1;2")) << "blue is not used";
  EXPECT_LT(bytes.size(), 80u) << bytes;
}

// The composed screen's cells scaled to the terminal's cells: a one-pixel
// line survives a smaller cell, and a larger one shows each pixel as a
// block where it stood.
TEST(SixelImages, CellsScaleWithoutLosingThinLines) {
  std::vector<std::uint8_t> frame(640 * 400, 0);
  auto set = [&](int x, int y, std::uint8_t c) {
    frame[static_cast<std::size_t>(y) * 640 + x] = c;
  };
  // Cell (row 2, column 3): x 16-23, y 16-31. A horizontal line at its y
  // 7, a vertical one at its x 5, a dot at its corner.
  for (int x = 16; x < 24; ++x) set(x, 16 + 7, 7);
  for (int y = 16; y < 32; ++y) set(16 + 5, y, 6);
  set(23, 31, 2);
  for (CellPixels cell : {CellPixels{6, 12}, CellPixels{7, 15}, CellPixels{8, 16},
                          CellPixels{10, 20}, CellPixels{13, 27}}) {
    const px::CellScaler scaler(cell);
    px::ColourImage image;
    scaler.scale(frame, 2, 3, 1, image);
    ASSERT_EQ(cell.width, image.width);
    ASSERT_EQ(cell.height, image.height);
    int rowsLit = 0, columnsLit = 0;
    for (int y = 0; y < image.height; ++y) {
      int lit = 0;
      for (int x = 0; x < image.width; ++x) lit += image.at(x, y) != 0;
      rowsLit += lit == image.width;
    }
    for (int x = 0; x < image.width; ++x) {
      int lit = 0;
      for (int y = 0; y < image.height; ++y) lit += image.at(x, y) == 6;
      columnsLit += lit >= image.height - (image.height + 15) / 16;
    }
    EXPECT_GE(rowsLit, 1) << cell.width << " x " << cell.height << ": the horizontal line";
    EXPECT_GE(columnsLit, 1) << cell.width << " x " << cell.height << ": the vertical line";
    EXPECT_EQ(2, image.at(image.width - 1, image.height - 1)) << "the corner dot";
    // Where the plane is black, the terminal pixel is black.
    EXPECT_EQ(0, image.at(0, 0));
  }
}

// A size no terminal has is not scaled to, whoever gives it: the
// plane's own cell instead, so that the image stays a screen's.
TEST(SixelImages, ACellNoTerminalHasIsNotScaledTo) {
  const struct {
    CellPixels given;
    CellPixels used;
  } cases[] = {
      {{10000, 10000}, {8, 16}}, {{99999, 99999}, {8, 16}}, {{103, 20}, {8, 16}},
      {{10, 328}, {8, 16}},      {{0, 20}, {8, 16}},        {{-5, 20}, {8, 16}},
      {{102, 327}, {102, 327}},  {{1, 1}, {1, 1}},
  };
  const std::vector<std::uint8_t> frame(640 * 400, 0);
  for (const auto& c : cases) {
    const px::CellScaler scaler(c.given);
    EXPECT_EQ(c.used, scaler.cell()) << c.given.width << " x " << c.given.height;
    px::ColourImage image;
    scaler.scale(frame, 25, 80, 1, image);
    EXPECT_EQ(c.used.width, image.width);
    EXPECT_EQ(c.used.height, image.height);
  }
  px::SixelPainter painter;
  painter.setCellSize({10000, 10000});
  auto screen = blankScreen();
  std::string out;
  painter.paint(*screen, true, out);
  EXPECT_NE(std::string::npos, out.find("\"1;1;640;16"));
  EXPECT_LT(out.size(), 64u * 1024);
}

TEST(SixelImages, ThePainterSendsTheChangedCellsAtTheirPlace) {
  auto screen = drawnScreen();
  screen->text.moveCursor(1, 1);
  screen->text.writeText(console::sjis("Hello"));
  px::SixelPainter painter;
  painter.setCellSize({10, 20});
  std::string whole;
  painter.paint(*screen, true, whole);
  // Every row, each a whole row wide and a cell high, at its first cell.
  for (int r = 1; r <= 25; ++r) {
    EXPECT_NE(std::string::npos,
              whole.find("\x1b[" + std::to_string(r) + ";1H\x1bP0;1;0q\"1;1;800;20"))
        << "row " << r;
  }
  // The first row as libsixel reads it: "Hello" in white over black, as
  // the compositor draws it, scaled.
  const std::size_t start = whole.find("\x1bP");
  const Decoded row1 = decodeSixel(whole.substr(start, whole.find("\x1b\\", start) + 2 - start));
  ASSERT_EQ(800, row1.width);
  std::vector<std::uint8_t> composed;
  px::composeColours(*screen, composed);
  px::ColourImage expected;
  px::CellScaler({10, 20}).scale(composed, 1, 1, 80, expected);
  int wrong = 0, white = 0;
  for (std::size_t i = 0; i < row1.rgb.size(); ++i) {
    wrong += row1.rgb[i] != displays::picture::kPalette[expected.pixels[i]];
    white += row1.rgb[i] == 0xFFFFFF;
  }
  EXPECT_EQ(0, wrong);
  EXPECT_GT(white, 100) << "the text is in the picture";

  // One pixel changes: one image, one cell wide, at that cell.
  screen->plane.drawLine(405, 100, 405, 100, 2);  // row 7, column 51
  std::string one;
  painter.paint(*screen, false, one);
  EXPECT_EQ(0u, one.find("\x1b[7;51H\x1bP0;1;0q\"1;1;10;20")) << one.substr(0, 40);
  EXPECT_EQ(1u, [&] {
    std::size_t n = 0;
    for (std::size_t at = one.find("\x1bP"); at != std::string::npos;
         at = one.find("\x1bP", at + 1))
      ++n;
    return n;
  }());
  // The cursor at a question, typed text: the cells of the text only.
  std::string none;
  painter.paint(*screen, false, none);
  EXPECT_EQ("", none) << "nothing changed, nothing sent";
  // A smaller terminal cell: everything again, at the new size.
  painter.setCellSize({7, 14});
  std::string again;
  painter.paint(*screen, false, again);
  EXPECT_NE(std::string::npos, again.find("\x1b[25;1H\x1bP0;1;0q\"1;1;560;14"));
  // Large cells: a row goes in pieces no wider than 960 pixels.
  painter.setCellSize({16, 32});
  std::string large;
  painter.paint(*screen, false, large);
  EXPECT_NE(std::string::npos, large.find("\x1b[3;1H\x1bP0;1;0q\"1;1;960;32"));
  EXPECT_NE(std::string::npos, large.find("\x1b[3;61H\x1bP0;1;0q\"1;1;320;32"));
  painter.setCellSize({7, 14});
  // On a terminal of 25 rows the last row is left to the text.
  painter.setPictureRows(24);
  std::string short24;
  painter.paint(*screen, false, short24);
  EXPECT_EQ(std::string::npos, short24.find("\x1b[25;1H"));
  EXPECT_NE(std::string::npos, short24.find("\x1b[24;1H"));
}

/*** What the terminal's answers say ***/

TEST(GraphicsProbe, TheAnswersChooseTheWay) {
  using Kind = TerminalReply::Kind;
  const TerminalReply kittyOk{Kind::kGraphics, {}, "i=31;OK"};
  const TerminalReply kittyError{Kind::kGraphics, {}, "i=31;ENOTSUPPORTED:no"};
  const TerminalReply otherId{Kind::kGraphics, {}, "i=7;OK"};
  const TerminalReply sixelAttributes{Kind::kDeviceAttributes, {63, 1, 2, 4, 6}, ""};
  const TerminalReply plainAttributes{Kind::kDeviceAttributes, {62, 1, 2, 6}, ""};
  const TerminalReply classFour{
      Kind::kDeviceAttributes, {4, 6}, ""};  // a 4 as the class is no sixel
  const TerminalReply cell{Kind::kWindowReport, {6, 20, 10}, ""};
  // Cells no terminal has (the grid would not fit an 8192 x 8192 screen).
  const TerminalReply hugeCell{Kind::kWindowReport, {6, 10000, 10000}, ""};
  const TerminalReply largestNumbers{Kind::kWindowReport, {6, 99999, 99999}, ""};
  const TerminalReply tooHigh{Kind::kWindowReport, {6, 328, 102}, ""};
  const TerminalReply tooWide{Kind::kWindowReport, {6, 327, 103}, ""};
  const TerminalReply noWidth{Kind::kWindowReport, {6, 20, 0}, ""};
  const TerminalReply largest{Kind::kWindowReport, {6, 327, 102}, ""};
  struct Case {
    const char* name;
    std::vector<TerminalReply> replies;
    Graphics auto_;
    CellPixels cell;
  };
  const Case cases[] = {
      {"kitty", {kittyOk, cell, sixelAttributes}, Graphics::kKitty, {10, 20}},
      {"kitty without sixel", {kittyOk, plainAttributes}, Graphics::kKitty, {}},
      {"sixel", {cell, sixelAttributes}, Graphics::kSixel, {10, 20}},
      {"a graphics error", {kittyError, plainAttributes}, Graphics::kBraille, {}},
      {"an answer to another question", {otherId, plainAttributes}, Graphics::kBraille, {}},
      {"the class is no extension", {classFour}, Graphics::kBraille, {}},
      {"no answer yet", {kittyOk}, Graphics::kBraille, {}},
      {"nothing at all", {}, Graphics::kBraille, {}},
      {"late answers do not count", {plainAttributes, kittyOk}, Graphics::kBraille, {}},
      {"the cell size afterwards", {plainAttributes, cell}, Graphics::kBraille, {10, 20}},
      {"a cell no terminal has", {hugeCell, sixelAttributes}, Graphics::kSixel, {}},
      {"five nines each way", {largestNumbers, sixelAttributes}, Graphics::kSixel, {}},
      {"one pixel too high", {tooHigh, sixelAttributes}, Graphics::kSixel, {}},
      {"one pixel too wide", {tooWide, sixelAttributes}, Graphics::kSixel, {}},
      {"no width", {noWidth, sixelAttributes}, Graphics::kSixel, {}},
      {"the largest cell believed", {largest, sixelAttributes}, Graphics::kSixel, {102, 327}},
      {"an absurd cell leaves the one known",
       {cell, hugeCell, plainAttributes},
       Graphics::kBraille,
       {10, 20}},
  };
  for (const Case& c : cases) {
    GraphicsProbe probe;
    for (const TerminalReply& r : c.replies) probe.take(r);
    EXPECT_EQ(c.auto_, probe.choose(GraphicsChoice::kAuto)) << c.name;
    EXPECT_EQ(c.cell, probe.cell()) << c.name;
    // Asked for by name, the answers do not matter.
    EXPECT_EQ(Graphics::kSixel, probe.choose(GraphicsChoice::kSixel)) << c.name;
    EXPECT_EQ(Graphics::kBraille, probe.choose(GraphicsChoice::kBraille)) << c.name;
  }
}

TEST(GraphicsProbe, TheQuestionsEndWithTheDeviceAttributes) {
  const std::string_view q = GraphicsProbe::questions();
  EXPECT_EQ(0u, q.find("\x1b_Gi=31,"));
  EXPECT_NE(std::string_view::npos, q.find("a=q"));
  EXPECT_NE(std::string_view::npos, q.find("\x1b[16t"));
  EXPECT_TRUE(q.ends_with("\x1b[c"));
  // The cell size alone too: its answer's end is known.
  EXPECT_EQ("\x1b[16t\x1b[c", GraphicsProbe::cellSizeQuestion());
}

// What is owed: each set of questions until its device attributes come,
// and never past the time-out after the last set.
TEST(GraphicsProbe, AnswersAreOwedUntilTheAttributesComeOrTheTimeOut) {
  using Kind = TerminalReply::Kind;
  const TerminalReply attributes{Kind::kDeviceAttributes, {62, 22}, ""};
  const TerminalReply cell{Kind::kWindowReport, {6, 16, 8}, ""};
  constexpr std::int64_t t0 = 5'000'000'000;
  constexpr std::int64_t timeout = GraphicsProbe::kAnswerTimeoutNs;
  {
    GraphicsProbe probe;
    EXPECT_FALSE(probe.owed(t0)) << "nothing asked";
    probe.asked(t0);
    EXPECT_TRUE(probe.owed(t0));
    EXPECT_TRUE(probe.owed(t0 + timeout - 1));
    EXPECT_FALSE(probe.owed(t0 + timeout)) << "the time-out";
    EXPECT_EQ(t0 + timeout, probe.owedUntilNs());
    probe.take(cell);
    EXPECT_TRUE(probe.owed(t0 + 1)) << "the cell size is not the last answer";
    probe.take(attributes);
    EXPECT_FALSE(probe.owed(t0 + 1));
  }
  {
    // Two sets (a resize asked again): owed until both have come, the
    // time-out counted from the last.
    GraphicsProbe probe;
    probe.asked(t0);
    probe.asked(t0 + 500);
    EXPECT_EQ(t0 + 500 + timeout, probe.owedUntilNs());
    probe.take(attributes);
    EXPECT_TRUE(probe.owed(t0 + 600));
    probe.take(attributes);
    EXPECT_FALSE(probe.owed(t0 + 600));
  }
  {
    // Attributes nobody asked for owe nothing later.
    GraphicsProbe probe;
    probe.take(attributes);
    probe.take(attributes);
    probe.asked(t0);
    EXPECT_TRUE(probe.owed(t0));
  }
}

}  // namespace
