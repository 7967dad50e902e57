#pragma once
// Resampling of 24-bit pictures for display scales: a separable tent filter whose reach
// grows with the reduction, so enlarging interpolates between neighbours and reducing
// averages every source pixel that falls under a target pixel. Plain C++, no system.
#include <cstddef>
#include <cstdint>

struct PixelRows {
  std::uint8_t* pixels;  // three bytes a pixel, any channel order, rows top down
  int width;
  int height;
  std::size_t stride;  // bytes from one row to the next
};

// Fills `target` from `source`. Each channel is resampled on its own; a picture of one
// colour stays that colour. Nothing happens when either side is empty.
void ResamplePixels(const PixelRows& source, const PixelRows& target);
