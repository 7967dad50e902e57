#include "base/display_scale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/picture_scaling.h"

namespace {

TEST(DisplayScaleTest, UnitsBecomePixelsRoundedToTheNearest) {
  struct Case {
    int dpi;
    int units;
    int pixels;
  };
  const Case cases[] = {
      {96, 579, 579},  {120, 579, 724},  {144, 579, 869},  {192, 579, 1158},  // 723.75, 868.5
      {120, -19, -24}, {144, -19, -29},  {144, -21, -32},  {192, -16, -32},   // font heights
      {144, 1, 2},     {120, 2, 3},      {144, 0, 0},      {168, 7, 12},      // 1.5, 2.5, 12.25
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DisplayScale{c.dpi}.ToPixels(c.units), c.pixels) << c.units << " units at " << c.dpi;
    EXPECT_EQ(DisplayScale{c.dpi}.ToUnits(c.pixels), c.units) << c.pixels << " pixels at " << c.dpi;
  }
}

// A length too large for an int once scaled stays the largest int, never the other sign.
TEST(DisplayScaleTest, ScalingHoldsWithinAnInt) {
  const DisplayScale scale{288};
  EXPECT_EQ(scale.ToPixels(INT32_MAX), INT32_MAX);
  EXPECT_EQ(scale.ToPixels(INT32_MIN), INT32_MIN);
  EXPECT_EQ(scale.ToPixels(1000000000), INT32_MAX);
  EXPECT_EQ(DisplayScale{48}.ToUnits(INT32_MAX), INT32_MAX);
}

// What the program writes it reads back, at every DPI from 96 up, over the whole range
// the common properties allow.
TEST(DisplayScaleTest, UnitsComeBackFromTheirPixels) {
  for (int dpi : {96, 110, 120, 144, 168, 192, 240, 288}) {
    const DisplayScale scale{dpi};
    for (int units = -32627; units <= 32627; ++units)
      ASSERT_EQ(scale.ToUnits(scale.ToPixels(units)), units) << units << " units at " << dpi;
  }
}

struct Picture {
  int width;
  int height;
  std::vector<std::uint8_t> pixels;
  Picture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 0) {}
  PixelRows Rows() { return {pixels.data(), width, height, static_cast<std::size_t>(width) * 3}; }
  std::uint8_t* At(int x, int y) { return &pixels[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

Picture Resampled(Picture& source, int width, int height) {
  Picture target(width, height);
  ResamplePixels(source.Rows(), target.Rows());
  return target;
}

TEST(PictureScalingTest, TheSameSizeCopiesEveryPixel) {
  Picture source(5, 3);
  for (std::size_t i = 0; i < source.pixels.size(); ++i) source.pixels[i] = static_cast<std::uint8_t>(i * 37);
  EXPECT_EQ(Resampled(source, 5, 3).pixels, source.pixels);
}

TEST(PictureScalingTest, OneColourStaysThatColourAtEverySize) {
  Picture source(7, 5);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      source.At(x, y)[0] = 12;
      source.At(x, y)[1] = 200;
      source.At(x, y)[2] = 255;
    }
  for (auto [width, height] : {std::pair{9, 6}, {10, 7}, {14, 10}, {3, 2}, {1, 1}, {21, 4}}) {
    Picture target = Resampled(source, width, height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        ASSERT_EQ(std::vector<int>(target.At(x, y), target.At(x, y) + 3), (std::vector<int>{12, 200, 255}))
            << width << "x" << height << " at " << x << "," << y;
  }
}

// Enlarging blends neighbours instead of repeating them; each channel on its own.
TEST(PictureScalingTest, EnlargingInterpolatesBetweenNeighbours) {
  Picture source(2, 1);
  source.At(1, 0)[0] = 255;
  source.At(0, 0)[2] = 255;
  Picture target = Resampled(source, 4, 1);
  const int red[] = {0, 64, 191, 255};  // centres at -0.25, 0.25, 0.75, 1.25 of the source
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(target.At(x, 0)[0], red[x]) << x;
    EXPECT_EQ(target.At(x, 0)[2], 255 - red[x]) << x;
  }
}

// Reducing averages what falls under each target pixel: a fine checkerboard turns grey
// instead of keeping one of its colours (away from the edges, where the edge repeats).
TEST(PictureScalingTest, ReducingAveragesTheSourcePixels) {
  Picture source(8, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      for (int c = 0; c < 3; ++c) source.At(x, y)[c] = (x + y) % 2 == 0 ? 255 : 0;
  Picture target = Resampled(source, 4, 4);
  for (int y = 1; y < 3; ++y)
    for (int x = 1; x < 3; ++x) EXPECT_NEAR(target.At(x, y)[1], 128, 1) << x << "," << y;
}

TEST(PictureScalingTest, EmptySidesAreLeftAlone) {
  Picture source(2, 2);
  Picture target(3, 3);
  target.pixels.assign(target.pixels.size(), 9);
  ResamplePixels({source.pixels.data(), 0, 2, 6}, target.Rows());
  ResamplePixels(source.Rows(), {target.pixels.data(), 3, 0, 9});
  EXPECT_EQ(target.pixels, std::vector<std::uint8_t>(27, 9));
}

}  // namespace
