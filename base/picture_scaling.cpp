/*
 * Resamples a 24-bit picture in two separable passes: each axis first gets a table of source
 * indices and normalised tent weights, then every source row is filtered across into a float
 * buffer of target width and source height, and those float rows are filtered down into the target
 * bytes. Values stay floats between the passes and are rounded to bytes only once, at the end.
 */
#include "base/picture_scaling.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The source pixels and weights that make each target pixel along one axis.
struct Taps {
  std::vector<int> first;       // the first source index of each target pixel
  std::vector<int> count;       // how many source pixels it reads
  std::vector<float> weights;   // `count` weights each, summing to 1
  // Stride between one target pixel's weight slots and the next, 2 * ceil(reach) + 1, so every
  // index from low to high fits.
  int widest = 0;
};

Taps TapsFor(int sourceLength, int targetLength) {
  Taps taps;
  const double scale = static_cast<double>(targetLength) / sourceLength;
  // Enlarging keeps the reach at one source pixel, interpolating between neighbours; reducing
  // widens it, so 400 to 100 gives scale 0.25, reach 4 and widest 9.
  const double reach = std::max(1.0, 1.0 / scale);
  taps.widest = static_cast<int>(std::ceil(reach)) * 2 + 1;
  taps.first.resize(static_cast<std::size_t>(targetLength));
  taps.count.resize(static_cast<std::size_t>(targetLength));
  taps.weights.assign(static_cast<std::size_t>(targetLength) * taps.widest, 0.0f);
  for (int target = 0; target < targetLength; ++target) {
    // Pixel centres line up: target pixel t covers source (t + 0.5) / scale - 0.5.
    const double centre = (target + 0.5) / scale - 0.5;
    // The small nudges leave out indices exactly at the reach, whose weight would be zero anyway.
    const int low = static_cast<int>(std::ceil(centre - reach + 1e-9));
    const int high = static_cast<int>(std::floor(centre + reach - 1e-9));
    float* weights = &taps.weights[static_cast<std::size_t>(target) * taps.widest];
    const int first = std::clamp(low, 0, sourceLength - 1);
    int last = first;
    double sum = 0;
    for (int index = low; index <= high && index - low < taps.widest; ++index) {
      const double weight = 1.0 - std::abs(index - centre) / reach;
      if (weight <= 0) continue;
      // Beyond the edges the edge pixel repeats.
      const int clamped = std::clamp(index, 0, sourceLength - 1);
      // Indices past an edge fold onto the same slot and their weights add: enlarging 2x, target 0
      // has centre -0.25 and low -1, high 0, so weights 0.25 and 0.75 both land on source 0,
      // giving count 1 and weight 1.
      weights[clamped - first] += static_cast<float>(weight);
      last = std::max(last, clamped);
      sum += weight;
    }
    // If no index got weight, the target takes source pixel `first` alone.
    if (sum <= 0) {
      weights[0] = 1.0f;
      sum = 1.0;
    }
    // Dividing by the sum makes the weights add to 1, which keeps a picture of one colour
    // unchanged.
    for (int i = 0; i <= last - first; ++i) weights[i] = static_cast<float>(weights[i] / sum);
    taps.first[static_cast<std::size_t>(target)] = first;
    taps.count[static_cast<std::size_t>(target)] = last - first + 1;
  }
  return taps;
}

// Adding 0.5 before truncation rounds to nearest; the clamp holds float error within a byte.
std::uint8_t ToByte(float value) { return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f)); }

}  // namespace

void ResamplePixels(const PixelRows& source, const PixelRows& target) {
  if (source.pixels == nullptr || target.pixels == nullptr || source.width <= 0 || source.height <= 0 ||
      target.width <= 0 || target.height <= 0)
    return;
  const Taps across = TapsFor(source.width, target.width);
  const Taps down = TapsFor(source.height, target.height);
  // Across first, into rows of the target's width and the source's height.
  const std::size_t rowFloats = static_cast<std::size_t>(target.width) * 3;
  // Holds target.width * 3 floats for each source row, read back by the second pass.
  std::vector<float> between(rowFloats * static_cast<std::size_t>(source.height));
  for (int y = 0; y < source.height; ++y) {
    const std::uint8_t* row = source.pixels + source.stride * static_cast<std::size_t>(y);
    float* out = &between[rowFloats * static_cast<std::size_t>(y)];
    for (int x = 0; x < target.width; ++x) {
      const float* weights = &across.weights[static_cast<std::size_t>(x) * across.widest];
      // A target pixel reads `count` consecutive source pixels starting at `first`.
      const std::uint8_t* in = row + static_cast<std::size_t>(across.first[static_cast<std::size_t>(x)]) * 3;
      float channels[3] = {0, 0, 0};
      for (int i = 0; i < across.count[static_cast<std::size_t>(x)]; ++i)
        for (int c = 0; c < 3; ++c) channels[c] += weights[i] * in[i * 3 + c];
      for (int c = 0; c < 3; ++c) out[x * 3 + c] = channels[c];
    }
  }
  for (int y = 0; y < target.height; ++y) {
    const float* weights = &down.weights[static_cast<std::size_t>(y) * down.widest];
    const int first = down.first[static_cast<std::size_t>(y)];
    std::uint8_t* out = target.pixels + target.stride * static_cast<std::size_t>(y);
    for (std::size_t i = 0; i < rowFloats; ++i) {
      float value = 0;
      for (int tap = 0; tap < down.count[static_cast<std::size_t>(y)]; ++tap)
        value += weights[tap] * between[rowFloats * static_cast<std::size_t>(first + tap) + i];
      out[i] = ToByte(value);
    }
  }
}
