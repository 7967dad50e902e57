// Decodes one JPEG file COUNT times in one process and reports the seconds per decode:
// "decoder" through the picture decoder's portable part into rows ready for a 24-bit
// bitmap, "library" through the JPEG library alone into one scratch row of RGB, the
// least any decoder on it can cost. Both the elapsed time and the process's processor
// time are given: on a shared machine the second is what the decodes cost.
//
//   jpeg_decode_bench decoder|library FILE COUNT
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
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

  BgrImage image;
  // One decode before the clock: a process's first touches the fresh pages of its bitmap
  // (and of the library's own buffers) once, a cost of having that memory at all, paid once
  // per picture and not by decoding. Its time is printed apart.
  const std::clock_t firstStart = std::clock();
  bool decoded = decoder ? DecodeJpegToBgr({bytes.data(), bytes.size()}, image) : DecodeWithLibraryAlone(bytes);
  const double firstSeconds = static_cast<double>(std::clock() - firstStart) / CLOCKS_PER_SEC;
  const auto start = std::chrono::steady_clock::now();
  const std::clock_t processorStart = std::clock();
  for (int i = 0; i < count; ++i)
    decoded = (decoder ? DecodeJpegToBgr({bytes.data(), bytes.size()}, image) : DecodeWithLibraryAlone(bytes)) && decoded;
  const double processorSeconds = static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC;
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  std::printf("%s decodes=%d seconds=%.4f per_decode_ms=%.3f per_decode_cpu_ms=%.3f first_decode_cpu_ms=%.3f\n",
              argv[1], count, elapsed.count(), elapsed.count() * 1000 / count, processorSeconds * 1000 / count,
              firstSeconds * 1000);
  return decoded ? 0 : 1;
}
