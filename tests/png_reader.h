// SPDX-License-Identifier: MIT
// Reads a PNG file back for the tests (libpng's simplified reading), so
// that a picture can be compared pixel by pixel with the compositor's frame;
// and its text chunks (libpng's full reading).
#pragma once

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

struct PngImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows top to bottom
  std::string error;                  // why it could not be read, else empty
};

inline PngImage readPng(const std::string& path) {
  PngImage out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    out.error = image.message;
    return out;
  }
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
    out.error = image.message;
    return out;
  }
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
  for (std::size_t i = 0; i < out.pixels.size(); ++i) {
    out.pixels[i] = static_cast<std::uint32_t>(rgb[3 * i]) << 16 |
                    static_cast<std::uint32_t>(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  }
  return out;
}

// One text chunk as read back.
struct PngTextChunk {
  std::string type;  // "tEXt", "zTXt" or "iTXt"
  std::string keyword;
  std::string text;  // UTF-8 for iTXt, Latin-1 for the others
};

struct PngTextChunks {
  std::vector<PngTextChunk> chunks;  // in the file's order
  std::string error;                 // why it could not be read, else empty
};

// Every text chunk of the file, those before the pixels and after them.
inline PngTextChunks readPngTexts(const std::string& path) {
  PngTextChunks out;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    out.error = "cannot open " + path;
    return out;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  png_infop end = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports its errors by longjmp, to here.
  // NOLINTNEXTLINE(cert-err52-cpp)
  if (info == nullptr || end == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    out.chunks.clear();
    out.error = "libpng cannot read " + path;
    png_destroy_read_struct(&png, &info, &end);
    std::fclose(file);
    return out;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const auto take = [&](png_infop from) {
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(png, from, &texts, &count);
    for (int i = 0; i < count; ++i) {
      const int c = texts[i].compression;
      const char* type = c == PNG_TEXT_COMPRESSION_NONE   ? "tEXt"
                         : c == PNG_TEXT_COMPRESSION_zTXt ? "zTXt"
                                                          : "iTXt";
      const std::size_t length =
          c >= PNG_ITXT_COMPRESSION_NONE ? texts[i].itxt_length : texts[i].text_length;
      out.chunks.push_back({type, texts[i].key, std::string(texts[i].text, length)});
    }
  };
  take(info);
  // The pixels, row by row, to reach what follows them.
  png_set_strip_16(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  std::vector<png_byte> row(png_get_rowbytes(png, info));
  const png_uint_32 height = png_get_image_height(png, info);
  for (int p = 0; p < passes; ++p) {
    for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, row.data(), nullptr);
  }
  png_read_end(png, end);
  take(end);
  png_destroy_read_struct(&png, &info, &end);
  std::fclose(file);
  return out;
}

}  // namespace testing_support
