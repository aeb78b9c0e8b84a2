#pragma once
// The sine-dots swarm: up to 1502 single pixels on closed paths built from
// two sine tables, drawn straight onto the screen. Each dot blacks out the
// pixel it drew the frame before and draws its next one in the same frame,
// so no page is ever cleared or copied. The paths come from the show's
// SineTableA (1100 entries) and SineTableB (1200), which the dots-and-ring
// scene fills.
namespace effects {

// Starts with dots 0..n and adds two a frame while n < maximum. After 1430
// frames the palette fades out; it returns after frame 1500, or after the
// frame in which a key is seen (the key stays pending for the caller).
void SineDots(int n, int maximum);  // writes page 0 directly

}  // namespace effects
