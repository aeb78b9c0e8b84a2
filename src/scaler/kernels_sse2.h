#pragma once
// What the AVX2 loops take from the SSE2 ones (x86-64 only).
#include <cstdint>

#include "scaler/kernels.h"

namespace scaler::kernels {

// The SSE2 blend from pixel `done` on (the ones before are written).
void BlendRowsSse2(const uint32_t* a, const uint32_t* b, int w, uint32_t* out, int n, int done);
extern const Table kSse2;

}  // namespace scaler::kernels
