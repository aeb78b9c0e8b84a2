#include "png_out.h"

#include <png.h>

#include <cstdio>

#include "platform/backend.h"

namespace capture {

bool WriteIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* palette) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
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
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace capture
