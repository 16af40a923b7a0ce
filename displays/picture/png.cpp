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
bool writeImage(std::FILE* out, const std::uint8_t* rgb, int width, int height,
                PngFailure& failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, onPngError, onPngWarning);
  if (png == nullptr) {
    std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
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
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool writePng(std::FILE* out, const std::uint32_t* pixels, int width, int height,
              std::string& error) {
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> rgb(count * 3);
  for (std::size_t i = 0; i < count; ++i) {
    rgb[3 * i] = static_cast<std::uint8_t>(pixels[i] >> 16);
    rgb[3 * i + 1] = static_cast<std::uint8_t>(pixels[i] >> 8);
    rgb[3 * i + 2] = static_cast<std::uint8_t>(pixels[i]);
  }
  PngFailure failure;
  errno = 0;
  if (!writeImage(out, rgb.data(), width, height, failure)) {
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

bool writeScreenPng(std::FILE* out, const Screen& screen, std::string& error) {
  RgbFrame frame;
  compose(screen, true, frame);
  return writePng(out, frame.data(), kFrameWidth, kFrameHeight, error);
}

}  // namespace displays::picture
