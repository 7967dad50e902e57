// Decodes one JPEG file COUNT times in one process and reports the seconds per decode:
// "decoder" through the picture decoder's portable part as the window calls it, rows of a
// 24-bit bitmap handed out by a provider, "library" through the JPEG library alone into
// one scratch row of RGB, the least any decoder on it can cost. Both the elapsed time and
// the process's processor time are given: on a shared machine the second is what the
// decodes cost.
//
// The window's provider hands out the rows of a new DIB section for each picture, and the
// first write to fresh memory costs the system a page fault a page. That cost belongs to
// the bitmap, not to decoding: here the provider hands out the rows of one bitmap, made
// before the clock, and what touching a fresh bitmap of that size costs is printed apart.
//
//   jpeg_decode_bench decoder|library FILE COUNT
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include <jpeglib.h>

#include "decoders/jpeg_decode.h"

namespace {

bool DecodeWithLibraryAlone(const std::vector<std::uint8_t>& bytes) {
  jpeg_decompress_struct decompressor;
  jpeg_error_mgr errors;
  decompressor.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decompressor);
  jpeg_mem_src(&decompressor, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&decompressor, TRUE);
  decompressor.out_color_space = JCS_RGB;
  jpeg_start_decompress(&decompressor);
  std::vector<JSAMPLE> row(static_cast<std::size_t>(decompressor.output_width) * decompressor.output_components);
  JSAMPROW rows[1] = {row.data()};
  while (decompressor.output_scanline < decompressor.output_height) jpeg_read_scanlines(&decompressor, rows, 1);
  jpeg_finish_decompress(&decompressor);
  jpeg_destroy_decompress(&decompressor);
  return true;
}

// The stand-in for the window's DIB section: one bitmap, made once and not filled first
// (a section's pages come zeroed from the system without a pass over them).
using Bitmap = std::vector<std::uint8_t, UninitialisedAllocator<std::uint8_t>>;

BgrRows ProvideKeptBitmapRows(void* context, int width, int height) {
  auto& bitmap = *static_cast<Bitmap*>(context);
  const std::size_t stride = DibStride(width);
  bitmap.resize(stride * static_cast<std::size_t>(height));
  return {bitmap.data(), static_cast<std::ptrdiff_t>(stride)};
}

// Where the fresh memory goes before it is written: once it is reachable from outside, the
// writes must be done before the clock is read again.
std::uint8_t* volatile freshMemorySeen = nullptr;

// Processor seconds to make a bitmap of this size in fresh memory and write all of it once.
double SecondsToTouchFreshMemory(std::size_t size) {
  const std::clock_t start = std::clock();
  std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[size]);
  freshMemorySeen = fresh.get();
  std::memset(fresh.get(), 1, size);
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  freshMemorySeen = nullptr;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "decoder") != 0 && std::strcmp(argv[1], "library") != 0)) {
    std::fprintf(stderr, "usage: %s decoder|library FILE COUNT\n", argv[0]);
    return 2;
  }
  const bool decoder = std::strcmp(argv[1], "decoder") == 0;
  std::ifstream file(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(file), {});
  const int count = std::atoi(argv[3]);
  if (bytes.empty() || count <= 0) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }

  Bitmap bitmap;
  const auto decode = [&] {
    return decoder ? DecodeJpegToBgr({bytes.data(), bytes.size()}, ProvideKeptBitmapRows, &bitmap)
                   : DecodeWithLibraryAlone(bytes);
  };
  // One decode before the clock: a process's first touches the fresh pages of the bitmap
  // and of the library's own buffers. Its time is printed apart.
  const std::clock_t firstStart = std::clock();
  bool decoded = decode();
  const double firstSeconds = static_cast<double>(std::clock() - firstStart) / CLOCKS_PER_SEC;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t processorStart = std::clock();
  for (int i = 0; i < count; ++i) decoded = decode() && decoded;
  const double processorSeconds = static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double freshSeconds = bitmap.empty() ? 0 : SecondsToTouchFreshMemory(bitmap.size());
  std::printf(
      "%s decodes=%d seconds=%.4f per_decode_ms=%.3f per_decode_cpu_ms=%.3f first_decode_cpu_ms=%.3f "
      "fresh_bitmap_cpu_ms=%.3f\n",
      argv[1], count, elapsed.count(), elapsed.count() * 1000 / count, processorSeconds * 1000 / count,
      firstSeconds * 1000, freshSeconds * 1000);
  return decoded ? 0 : 1;
}
