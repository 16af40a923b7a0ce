// SPDX-License-Identifier: MIT
#include "displays/picture/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "displays/picture/compositor.h"

namespace displays::picture {

namespace {

// libpng reports an error through this and then jumps back to the
// setjmp in writeImage (its default prints to stderr, which may be the
// terminal the console is drawn on).
struct PngFailure {
  char message[200] = "";
};

extern "C" void onPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  png_longjmp(png, 1);
}

extern "C" void onPngWarning(png_structp, png_const_charp) {}

// The part that libpng may jump out of: only plain data lives here, so
// the jump skips no destructor.
bool writeImage(std::FILE* out, const std::uint8_t* rgb, int width, int height, png_text* texts,
                int textCount, PngFailure& failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
  if (png == nullptr) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // libpng reports its errors by longjmp, to here.
  // NOLINTNEXTLINE(cert-err52-cpp)
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    if (failure.message[0] == '\0')
      std::snprintf(failure.message, sizeof failure.message, "libpng");
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (textCount > 0) png_set_text(png, info, texts, textCount);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Whether a text fits a tEXt chunk as it is (ASCII is the part of its
// Latin-1 that UTF-8 writes alike).
bool asciiOnly(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

bool writePng(std::FILE* out, const std::uint32_t* pixels, int width, int height,
              std::string& error, const PngTexts& texts) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> rgb(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    rgb[3 * i] = static_cast<std::uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
  }
  // libpng takes the texts as C strings it does not change; they live in
  // `texts` until the image is written.
  std::vector<png_text> chunks;
  for (const PngText& t : texts) {
    png_text chunk{};
    chunk.compression = asciiOnly(t.text) ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(t.keyword.c_str());
    chunk.text = const_cast<char*>(t.text.c_str());
    chunk.text_length = t.text.size();
    chunk.lang = nullptr;
    chunk.lang_key = nullptr;
    chunks.push_back(chunk);
  }
  PngFailure failure;
  errno = 0;
  if (!writeImage(out, rgb.data(), width, height, chunks.data(), static_cast<int>(chunks.size()),
                  failure)) {
    // libpng's "Write Error" says less than the system's reason.
    error = errno != 0 ? std::strerror(errno) : failure.message;
    return false;
  }
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    error = std::strerror(errno);
    return false;
  }
  return true;
}

bool writeScreenPng(std::FILE* out, const Screen& screen, const PngTexts& texts,
                    std::string& error) {
  RgbFrame frame;
  compose(screen, true, frame);
  return writePng(out, frame.data(), kFrameWidth, kFrameHeight, error, texts);
}

}  // namespace displays::picture
