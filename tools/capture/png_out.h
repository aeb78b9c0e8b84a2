#pragma once
#include <cstdint>
#include <string>

namespace capture {

// Writes page 0 as an 8-bit indexed 320x200 PNG whose palette is the live
// palette with each 6-bit component c written as (c * 255 + 31) / 63.
// Returns 0, or the errno value of the failure; a file it could not finish
// is removed again.
int WriteIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* palette);

// Writes page 0 as the window shows it at width x height (sharp integer
// scaling, then linear to 4:3, letterboxed in black): an RGB PNG, for
// screenshots. Returns as WriteIndexedPng does.
int WriteScaledPng(const std::string& path, const uint8_t* screen, const uint8_t* palette, int width, int height);

}  // namespace capture
