#include "png_out.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/colour.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "scaler/letterbox.h"
#include "scaler/scaler.h"
#include "system.h"

namespace capture {

namespace {

// A whole capture writes thousands of pictures. libpng builds a fresh zlib
// state (about 270 kB) for each; from the C heap that grows and trims the
// heap every picture, and the kernel hands out and takes back the same pages
// each time. So the encoder's memory comes from one block kept for the whole
// run and rewound after each picture, and the file is encoded in memory and
// written with one write. The encoder and its settings are libpng's as
// before, so the files are byte for byte what they were.
//
// Pictures often stay the same from one refresh to the next, or only their
// colours change (fades, colour cycling). The same picture gives the same
// file; new colours with the same pixels give the same file but for its
// palette chunk, which is then written in place instead of compressing the
// pixels again.
class Encoder {
 public:
  // 0, or the errno value of what failed.
  int Write(const std::string& path, const uint8_t* screen, const uint8_t* palette) {
    const bool same_pixels = have_last_ && std::memcmp(last_screen_, screen, sizeof last_screen_) == 0;
    if (same_pixels && std::memcmp(last_palette_, palette, sizeof last_palette_) == 0) return WriteFile(path);
    png_color colours[256];
    for (int i = 0; i < 256; ++i) {
      colours[i].red = platform::SixToEight(palette[3 * i]);
      colours[i].green = platform::SixToEight(palette[3 * i + 1]);
      colours[i].blue = platform::SixToEight(palette[3 * i + 2]);
    }
    if (same_pixels && patchable_) {
      PutPaletteChunk(colours, encoded_.data() + kPaletteChunk);
    } else {
      have_last_ = false;
      encoded_.clear();
      const bool ok = Encode(screen, colours);
      Rewind();
      if (!ok) return ENOMEM;  // only memory can fail an encoding into memory
      // The palette chunk is where and what it is expected to be (signature,
      // header chunk, then this one), or pictures are always compressed.
      unsigned char expected[kPaletteChunkBytes];
      PutPaletteChunk(colours, expected);
      patchable_ = encoded_.size() > kPaletteChunk + kPaletteChunkBytes &&
                   std::memcmp(encoded_.data() + kPaletteChunk, expected, kPaletteChunkBytes) == 0;
      std::memcpy(last_screen_, screen, sizeof last_screen_);
      have_last_ = true;
    }
    std::memcpy(last_palette_, palette, sizeof last_palette_);
    return WriteFile(path);
  }

  // An RGB picture, 3 bytes a pixel row by row, with the same encoder
  // settings and memory.
  int WriteRgb(const std::string& path, const uint8_t* rgb, int width, int height) {
    have_last_ = false;
    encoded_.clear();
    // Deflate may grow incompressible rows a little; the room is reserved
    // once, outside libpng.
    const std::size_t worst = static_cast<std::size_t>(height) * (3 * static_cast<std::size_t>(width) + 1) * 11 / 10 + 65536;
    if (encoded_.capacity() < worst) encoded_.reserve(worst);
    const bool ok = EncodeRgb(rgb, width, height);
    Rewind();
    if (!ok) return ENOMEM;
    return WriteFile(path);
  }

 private:
  static constexpr std::size_t kArenaBytes = 1 << 20;  // what one picture needs, with room to spare
  static constexpr std::size_t kAlign = alignof(std::max_align_t);
  static constexpr std::size_t kPaletteChunk = 8 + 25;  // after the signature and the header chunk
  static constexpr std::size_t kPaletteChunkBytes = 4 + 4 + platform::kPaletteBytes + 4;

  // A PNG chunk: length, type, data, CRC of type and data.
  static void PutPaletteChunk(const png_color* colours, unsigned char* out) {
    const unsigned char head[8] = {0, 0, 3, 0, 'P', 'L', 'T', 'E'};
    std::memcpy(out, head, 8);
    for (int i = 0; i < 256; ++i) {
      out[8 + 3 * i] = colours[i].red;
      out[8 + 3 * i + 1] = colours[i].green;
      out[8 + 3 * i + 2] = colours[i].blue;
    }
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), out + 4, 4 + platform::kPaletteBytes);
    for (int k = 0; k < 4; ++k) out[8 + platform::kPaletteBytes + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
  }

  static png_voidp Allocate(png_structp png, png_alloc_size_t size) {
    auto* self = static_cast<Encoder*>(png_get_mem_ptr(png));
    const std::size_t rounded = (size + kAlign - 1) / kAlign * kAlign;
    if (rounded >= size && rounded <= kArenaBytes - self->used_) {
      void* p = self->arena_.get() + self->used_;
      self->used_ += rounded;
      return p;
    }
    return std::malloc(size);  // beyond the block: never seen, but correct
  }

  static void Release(png_structp png, png_voidp p) {
    auto* self = static_cast<Encoder*>(png_get_mem_ptr(png));
    const auto* bytes = static_cast<const unsigned char*>(p);
    if (bytes >= self->arena_.get() && bytes < self->arena_.get() + kArenaBytes) return;  // rewound later
    std::free(p);
  }

  // Into the buffer reserved at the start, which no picture fills (and
  // growing it here could throw through libpng).
  static void Append(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<std::vector<unsigned char>*>(png_get_io_ptr(png));
    if (size > out->capacity() - out->size()) png_error(png, "picture too large");
    out->insert(out->end(), data, data + size);
  }

  static void Flush(png_structp) {}

  void Rewind() { used_ = 0; }

  // libpng says nothing itself: its errors jump back here, its warnings are dropped.
  [[noreturn]] static void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
  static void OnWarning(png_structp, png_const_charp) {}

  bool Encode(const uint8_t* screen, png_color* colours) { return Compress(screen, 320, 200, colours); }
  bool EncodeRgb(const uint8_t* rgb, int width, int height) { return Compress(rgb, width, height, nullptr); }

  // A paletted picture with `colours`, an RGB one without them. libpng
  // reports errors by longjmp: nothing here needs destroying on the way out.
  bool Compress(const uint8_t* pixels, int width, int height, png_color* colours) {
    png_structp png =
        png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning, this, Allocate, Release);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      return false;
    }
    png_set_write_fn(png, &encoded_, Append, Flush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 colours != nullptr ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colours != nullptr) png_set_PLTE(png, info, colours, 256);
    // Pictures are many and mostly flat: fast compression keeps a full capture quick.
    png_set_compression_level(png, 3);
    png_write_info(png, info);
    const std::size_t row = static_cast<std::size_t>(width) * (colours != nullptr ? 1 : 3);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<std::size_t>(y) * row);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
  }

  // A file it could not finish is removed again; whatever held the name
  // when it could not even be opened is not ours to remove.
  int WriteFile(const std::string& path) const {
    const int fd = sys::OpenTruncated(path);
    if (fd < 0) return -fd;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    int err = platform::WriteAll(fd, encoded_.data(), encoded_.size());
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0 && regular) ::unlink(path.c_str());
    return err;
  }

  std::unique_ptr<unsigned char[]> arena_{new unsigned char[kArenaBytes]};
  std::size_t used_ = 0;
  std::vector<unsigned char> encoded_ = [] {
    std::vector<unsigned char> v;
    v.reserve(256 * 1024);  // far more than a 320x200 picture can take
    return v;
  }();
  bool have_last_ = false;   // encoded_ holds the file of last_screen_ ...
  bool patchable_ = false;   // ... and its palette chunk can be rewritten in place
  uint8_t last_screen_[320 * 200];
  uint8_t last_palette_[platform::kPaletteBytes];  // ... in these colours
};

Encoder& TheEncoder() {
  static Encoder encoder;
  return encoder;
}

// The window's picture of a given size: planned once, then only the pixels
// that look different are scaled again, as in the window.
struct ScaledPicture {
  int width = 0, height = 0;
  scaler::Rect area{};
  scaler::SharpScaler scaler;
  scaler::ShownPicture shown;
  std::vector<uint32_t> frame;  // XRGB, letterboxed in black
  std::vector<uint8_t> rgb;

  void Resize(int w, int h) {
    width = w;
    height = h;
    area = scaler::Letterbox(w, h);
    scaler.Plan(area.width, area.height);
    frame.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    rgb.assign(frame.size() * 3, 0);
    shown.Forget();
  }
};

}  // namespace

int WriteIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* palette) {
  return TheEncoder().Write(path, screen, palette);
}

int WriteScaledPng(const std::string& path, const uint8_t* screen, const uint8_t* palette, int width, int height) {
  static ScaledPicture picture;
  if (picture.width != width || picture.height != height) picture.Resize(width, height);
  uint32_t colours[256];
  platform::PaletteToXrgb(palette, colours);
  scaler::Span changed[200];
  picture.shown.Next(screen, colours, changed);
  uint32_t* at = picture.frame.data() + static_cast<std::ptrdiff_t>(picture.area.y) * width + picture.area.x;
  picture.scaler.Scale(screen, colours, changed, at, width);
  uint8_t* out = picture.rgb.data();
  for (const uint32_t pixel : picture.frame) {
    *out++ = static_cast<uint8_t>(pixel >> 16);
    *out++ = static_cast<uint8_t>(pixel >> 8);
    *out++ = static_cast<uint8_t>(pixel);
  }
  return TheEncoder().WriteRgb(path, picture.rgb.data(), width, height);
}

}  // namespace capture
