// The loops every architecture compiles, written so that compilers
// vectorise them where they can (the page's WebAssembly SIMD included).
#include <cstring>

#include "scaler/kernels.h"
#include "scaler/kernels_inline.h"

namespace scaler::kernels {

void BlendRowsPortable(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n) {
  // Byte lanes with 16-bit products: the compiler vectorises this on its own.
  const uint8_t* __restrict pa = reinterpret_cast<const uint8_t*>(a);
  const uint8_t* __restrict pb = reinterpret_cast<const uint8_t*>(b);
  uint8_t* __restrict d = reinterpret_cast<uint8_t*>(out);
  const uint16_t wb = static_cast<uint16_t>(w);
  const uint16_t wa = static_cast<uint16_t>(256 - w);
  const int bytes = 4 * n;
  for (int k = 0; k < bytes; ++k) d[k] = static_cast<uint8_t>((pa[k] * wa + pb[k] * wb) >> 8);
}

void MixPortable(const uint32_t* in, const Mixing& m, int begin, int end, uint32_t* mixed) {
  for (int x = begin; x < end; ++x) {
    for (int k = 0; k < m.layers; ++k) {
      mixed[x * m.layers + k] = Blend(in[x], in[x + 1], static_cast<uint32_t>(m.weights[k * kSourceWidth + x]));
    }
  }
}

void AssemblePortable(const uint32_t* in, const uint32_t* mixed, const Layout& l, int begin, int end, uint32_t* out) {
  for (int x = begin; x < end; ++x) {
    uint32_t* run = out + l.starts[x];
    for (int k = 0, n = l.runs[x]; k < n; ++k) run[k] = in[x];
    uint32_t* mix = out + l.mixes_at[x];
    for (int k = 0, n = l.blends[x]; k < n; ++k) mix[k] = mixed[x * l.layers + k];
  }
}

namespace {

void Replicate(const uint32_t* in, int factor, uint32_t* out, int first, int last) {
  const int begin = GroupBegin(first);
  const int end = GroupEnd(last);
  if (factor == 1) {
    std::memcpy(out + begin, in + begin, sizeof(uint32_t) * static_cast<size_t>(end - begin));
    return;
  }
  out += begin * factor;
  // Loops of a fixed length for the common factors, which the compiler unrolls.
  const auto copies = [&](auto f) {
    for (int x = begin; x < end; ++x, out += f()) {
      for (int k = 0; k < f(); ++k) out[k] = in[x];
    }
  };
  switch (factor) {
    case 2: copies([] { return 2; }); break;
    case 3: copies([] { return 3; }); break;
    case 4: copies([] { return 4; }); break;
    default: copies([&] { return factor; }); break;
  }
}

}  // namespace

const Table kPortable = {BlendRowsPortable, Replicate, MixPortable, {{nullptr, nullptr}, {nullptr, nullptr}}, nullptr,
                         nullptr};

const Table& Choose([[maybe_unused]] bool simd, [[maybe_unused]] bool avx2) {
#if defined(VORKA_SIZE_BUILD) && defined(__SSE2__)
  // The size build keeps only the SSE2 loops (and the portable tails).
  return *Sse2();
#else
  if (const Table* t = avx2 ? Avx2() : nullptr; t != nullptr) return *t;
  if (const Table* t = simd ? Sse2() : nullptr; t != nullptr) return *t;
  return kPortable;
#endif
}

}  // namespace scaler::kernels
