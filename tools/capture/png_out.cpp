#include "png_out.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>

#include "platform/backend.h"

namespace capture {

namespace {

// libpng reports through these instead of printing: the cause is the errno
// of the write that failed.
struct PngErrors {
  int err = 0;
};

[[noreturn]] void OnError(png_structp png, png_const_charp) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  if (errors->err == 0) errors->err = errno != 0 ? errno : EIO;
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

}  // namespace

int WriteIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* palette) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return errno;  // whatever holds that name is not ours to remove
  struct stat st {};
  const bool regular = ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode);
  PngErrors errors;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, OnError, OnWarning);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  volatile bool written = false;  // set after the last point libpng may jump from
  if (png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    errno = 0;
    png_init_io(png, f);
    png_set_IHDR(png, info, 320, 200, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
      colours[i].red = platform::SixToEight(palette[3 * i]);
      colours[i].green = platform::SixToEight(palette[3 * i + 1]);
      colours[i].blue = platform::SixToEight(palette[3 * i + 2]);
    }
    png_set_PLTE(png, info, colours, 256);
    // Pictures are many and mostly flat: fast compression keeps a full capture quick.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    for (int y = 0; y < 200; ++y) png_write_row(png, screen + 320 * y);
    png_write_end(png, nullptr);
    written = true;
  } else if (errors.err == 0) {
    errors.err = ENOMEM;  // libpng could not set itself up
  }
  png_destroy_write_struct(&png, &info);
  errno = 0;
  if (std::fclose(f) != 0 && written) errors.err = errno != 0 ? errno : EIO;
  if (errors.err != 0 && regular) ::unlink(path.c_str());
  return errors.err;
}

}  // namespace capture
