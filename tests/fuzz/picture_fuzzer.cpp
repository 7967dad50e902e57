// Fuzzes the portable picture decoders (JPEG, bitmap, icon and cursor, PCX), chosen by
// the first bytes as the frame chooses them: no crash, no read outside the input (ASan),
// a picture within the size limits, and no allocation beyond what the input may claim.
// GIF and PNG icon entries are read by the system; test_picture's mutation loop covers
// them under Wine.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "decoders/jpeg_decode.h"
#include "decoders/picture_readers.h"
#include "tests/fuzz/allocation_watch.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
  }
}

bool Decode(ByteSpan bytes, BgrImage& image) {
  switch (RecognisePicture(bytes)) {
    case PictureFormat::kJpeg:
      return DecodeJpegToBgr(bytes, image);
    case PictureFormat::kBitmap:
      return DecodeBitmapToBgr(bytes, image);
    case PictureFormat::kIcon: {
      IconEntry entry;
      if (ChooseIconEntry(bytes, entry))
        Require(entry.image.data >= bytes.data && entry.image.data + entry.image.size <= bytes.data + bytes.size,
                "the chosen icon entry lies inside the file");
      return DecodeIconToBgr(bytes, image);
    }
    case PictureFormat::kPcx:
      return DecodePcxToBgr(bytes, image);
    default:
      return false;
  }
}

// The most a picture of this input may take: as many pixels as the limits allow it to
// claim, in DIB rows, besides the reader's own bookkeeping.
std::size_t AllocationBound(std::size_t inputSize) {
  std::uint64_t pixels = kMaxPixelsPerStoredByte * inputSize;
  if (pixels > kMaxPicturePixels) pixels = kMaxPicturePixels;
  return static_cast<std::size_t>(pixels * 3 + std::uint64_t{kMaxPictureSide} * 4 * 16) +
         kAllocationFactor * inputSize + kAllocationSlack;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  BgrImage image;
  AllocationWatch watch;
  const bool decoded = Decode({data, size}, image);
  CheckAllocationsWithin(watch, size, AllocationBound(size));
  if (!decoded) {
    Require(image.pixels.empty() && image.width == 0, "a refused picture leaves no image");
    return 0;
  }
  Require(PictureSizeAllowed(image.width, image.height, size), "a decoded picture is within the limits");
  Require(image.stride == DibStride(image.width), "rows are DIB rows");
  Require(image.pixels.size() == image.stride * static_cast<std::size_t>(image.height), "all rows are there");
  return 0;
}
