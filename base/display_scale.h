#pragma once
// Description units are pixels at 96 DPI. A window shown at another DPI turns them into
// its own pixels where they enter and back where they leave, so the program only ever
// sees units. Each length is scaled on its own (a rectangle's place and size alike), so
// that a value read back is the value written at any DPI of 96 and above.
#include <algorithm>
#include <cstdint>

constexpr int kDescriptionDpi = 96;

struct DisplayScale {
  int dpi = kDescriptionDpi;

  bool IsUnscaled() const { return dpi == kDescriptionDpi; }
  int ToPixels(int units) const { return Divided(static_cast<std::int64_t>(units) * dpi, kDescriptionDpi); }
  int ToUnits(int pixels) const { return Divided(static_cast<std::int64_t>(pixels) * kDescriptionDpi, dpi); }

  // Rounded to the nearest whole number, halves away from zero; held within an int, so a
  // length scaled up never turns round to the other sign.
  static int Divided(std::int64_t numerator, std::int64_t denominator) {
    if (denominator <= 0) denominator = 1;
    const std::int64_t half = denominator / 2;
    const std::int64_t rounded =
        numerator >= 0 ? (numerator + half) / denominator : -((-numerator + half) / denominator);
    return static_cast<int>(std::clamp<std::int64_t>(rounded, INT32_MIN, INT32_MAX));
  }
};

inline bool operator==(DisplayScale a, DisplayScale b) { return a.dpi == b.dpi; }
inline bool operator!=(DisplayScale a, DisplayScale b) { return a.dpi != b.dpi; }
