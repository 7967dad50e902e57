#include "decoders/jpeg_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

// jpeglib.h needs size_t and FILE declared before it.
#include <jerror.h>
#include <jpeglib.h>

#ifdef _MSC_VER
// No object with a destructor lives on a frame that longjmp leaves (see ErrorManager).
#pragma warning(disable : 4611)
#endif

namespace {

// The library reports errors by calling error_exit, which must not return: it jumps
// back into DecodeJpegToBgr. Between the setjmp and any longjmp only plain C data lives
// on that frame, so no destructor is skipped.
struct ErrorManager {
  jpeg_error_mgr standard;
  std::jmp_buf returnPoint;
  unsigned rowsDecoded;
};

[[noreturn]] void LeaveOnError(j_common_ptr decompressor) {
  auto* errors = reinterpret_cast<ErrorManager*>(decompressor->err);
  std::longjmp(errors->returnPoint, 1);
}

// Warnings pass, as the library's own handler lets them: stray bytes before a marker
// are skipped, a scan cut short is padded with grey. Only data that runs out before the
// first rows leaves no usable picture. Nothing is printed.
void CountWarning(j_common_ptr decompressor, int level) {
  if (level >= 0) return;
  auto* errors = reinterpret_cast<ErrorManager*>(decompressor->err);
  ++errors->standard.num_warnings;
  if (errors->standard.msg_code == JWRN_JPEG_EOF && errors->rowsDecoded == 0) LeaveOnError(decompressor);
}

// At least one bit of entropy-coded data per 8 x 8 block of the first scan.
constexpr std::uint64_t kJpegPixelsPerStoredByte = 8 * 64;

// Whole-image buffers (progressive and multi-scan files) hold two bytes for each
// coefficient of every component: 128 MiB for four full-resolution components (CMYK) of
// the largest picture allowed, and a little for the library's own row buffers.
constexpr long kJpegMemoryLimit = 136L * 1024 * 1024;

// Every scan costs a pass over its blocks however few bytes it holds. Real files use
// about ten scans; the cap keeps a hostile one to a bounded amount of work.
constexpr unsigned kMostScans = 1000;

// What a file's scans hold, by walking its markers as the library does: segments are
// skipped by their length, anything between them that is no marker is passed over, and
// a scan's coded data runs to the first marker that is neither a stuffed zero nor a
// restart.
struct ScanSurvey {
  unsigned scans = 0;
  bool emptyScan = false;
};

bool IsRestart(std::uint8_t marker) { return marker >= 0xD0 && marker <= 0xD7; }

ScanSurvey SurveyScans(ByteSpan jpeg) {
  ScanSurvey survey;
  const std::uint8_t* data = jpeg.data;
  const std::size_t size = jpeg.size;
  std::size_t at = 2;
  while (at + 1 < size) {
    if (data[at] != 0xFF) {
      ++at;
      continue;
    }
    while (at + 1 < size && data[at + 1] == 0xFF) ++at;  // fill bytes
    if (at + 1 >= size) break;
    const std::uint8_t marker = data[at + 1];
    at += 2;
    if (marker == 0x00 || marker == 0x01 || IsRestart(marker)) continue;
    if (marker == 0xD9) break;
    if (at + 2 > size) break;
    at += static_cast<std::size_t>(data[at] << 8 | data[at + 1]);
    if (marker != 0xDA) continue;
    ++survey.scans;
    std::size_t coded = 0;
    while (at < size) {
      if (data[at] != 0xFF) {
        // Coded bytes run to the next 0xFF; the library's byte search finds it.
        const void* mark = std::memchr(data + at, 0xFF, size - at);
        const std::size_t end = mark != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - data) : size;
        coded += end - at;
        at = end;
        continue;
      }
      std::size_t next = at + 1;
      while (next < size && data[next] == 0xFF) ++next;
      if (next >= size) break;
      if (data[next] == 0x00) {
        ++coded;
      } else if (!IsRestart(data[next])) {
        break;  // the next marker: the outer walk reads it
      }
      at = next + 1;
    }
    if (coded == 0) survey.emptyScan = true;
  }
  return survey;
}

// Adobe's CMYK JPEGs store inverted values; others store them plainly.
void CmykRowToBgr(const JSAMPLE* cmyk, std::uint8_t* bgr, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    unsigned cyan = cmyk[0], magenta = cmyk[1], yellow = cmyk[2], black = cmyk[3];
    if (!inverted) {
      cyan = 255 - cyan;
      magenta = 255 - magenta;
      yellow = 255 - yellow;
      black = 255 - black;
    }
    bgr[0] = static_cast<std::uint8_t>(yellow * black / 255);
    bgr[1] = static_cast<std::uint8_t>(magenta * black / 255);
    bgr[2] = static_cast<std::uint8_t>(cyan * black / 255);
  }
}

// Rows are decoded several at a time when the library offers it.
constexpr int kRowsPerCall = 4;

}  // namespace

bool LooksLikeJpeg(ByteSpan bytes) { return bytes.size >= 2 && bytes.data[0] == 0xFF && bytes.data[1] == 0xD8; }

bool DecodeJpegToBgr(ByteSpan jpeg, BgrRowsProvider provide, void* context) {
  // The memory source takes an unsigned long length.
  if (!LooksLikeJpeg(jpeg) || jpeg.size > 0x7FFFFFFF) return false;
  // A scan without coded data leaves its blocks grey (a file of nothing else decodes
  // as a flat grey picture), and every scan costs a pass over the picture.
  const ScanSurvey survey = SurveyScans(jpeg);
  if (survey.emptyScan || survey.scans > kMostScans) return false;

  jpeg_decompress_struct decompressor;
  ErrorManager errors;
  decompressor.err = jpeg_std_error(&errors.standard);
  errors.standard.error_exit = LeaveOnError;
  errors.standard.emit_message = CountWarning;
  errors.rowsDecoded = 0;
  if (setjmp(errors.returnPoint) != 0) {
    jpeg_destroy_decompress(&decompressor);
    return false;
  }

  jpeg_create_decompress(&decompressor);
  decompressor.mem->max_memory_to_use = kJpegMemoryLimit;
  jpeg_mem_src(&decompressor, jpeg.data, static_cast<unsigned long>(jpeg.size));
  jpeg_read_header(&decompressor, TRUE);
  // Arithmetic coding packs blocks below a bit each, so no size bound holds for it.
  if (decompressor.arith_code ||
      !PictureSizeAllowed(decompressor.image_width, decompressor.image_height, jpeg.size) ||
      static_cast<std::uint64_t>(decompressor.image_width) * decompressor.image_height >
          kJpegPixelsPerStoredByte * jpeg.size) {
    jpeg_destroy_decompress(&decompressor);
    return false;
  }
  const bool cmyk = decompressor.jpeg_color_space == JCS_CMYK || decompressor.jpeg_color_space == JCS_YCCK;
  decompressor.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&decompressor);

  const JDIMENSION width = decompressor.output_width;
  const JDIMENSION height = decompressor.output_height;
  BgrRows rows = provide(context, static_cast<int>(width), static_cast<int>(height));
  if (rows.firstRow == nullptr) {
    jpeg_destroy_decompress(&decompressor);
    return false;
  }

  // CMYK is decoded into a row of the library's own memory (freed with the
  // decompressor) and converted; everything else lands in the target rows directly.
  JSAMPARRAY cmykRow = nullptr;
  if (cmyk)
    cmykRow = (*decompressor.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decompressor), JPOOL_IMAGE,
                                                width * 4, 1);
  const bool inverted = decompressor.saw_Adobe_marker != 0;

  while (decompressor.output_scanline < height) {
    const JDIMENSION row = decompressor.output_scanline;
    if (cmyk) {
      jpeg_read_scanlines(&decompressor, cmykRow, 1);
      CmykRowToBgr(cmykRow[0], rows.firstRow + static_cast<std::ptrdiff_t>(row) * rows.stride, width, inverted);
      errors.rowsDecoded = decompressor.output_scanline;
      continue;
    }
    JSAMPROW targets[kRowsPerCall];
    JDIMENSION count = 0;
    for (; count < kRowsPerCall && row + count < height; ++count)
      targets[count] = rows.firstRow + static_cast<std::ptrdiff_t>(row + count) * rows.stride;
    if (jpeg_read_scanlines(&decompressor, targets, count) == 0) {
      // Only a suspending source answers no rows; the memory source never suspends.
      jpeg_destroy_decompress(&decompressor);
      return false;
    }
    errors.rowsDecoded = decompressor.output_scanline;
  }
  jpeg_finish_decompress(&decompressor);
  jpeg_destroy_decompress(&decompressor);
  return true;
}

BgrRows ProvideBgrImageRows(void* context, int width, int height) {
  auto& image = *static_cast<BgrImage*>(context);
  const std::size_t stride = DibStride(width);
  // A DIB of more than 2 GB cannot be made anyway.
  if (width <= 0 || height <= 0 || stride * static_cast<std::size_t>(height) > 0x7FFFFFFF) return {};
  try {
    image.pixels.assign(stride * static_cast<std::size_t>(height), 0);
  } catch (const std::bad_alloc&) {
    return {};
  }
  image.width = width;
  image.height = height;
  image.stride = stride;
  return {image.pixels.data(), static_cast<std::ptrdiff_t>(stride)};
}

namespace {

// The decoder writes every pixel of every row, so only the padding at the rows' ends is
// zeroed: no pass over the pixels before the decode.
BgrRows ProvideUnfilledBgrImageRows(void* context, int width, int height) {
  auto& image = *static_cast<BgrImage*>(context);
  const std::size_t stride = DibStride(width);
  if (width <= 0 || height <= 0 || stride * static_cast<std::size_t>(height) > 0x7FFFFFFF) return {};
  try {
    image.pixels.resize(stride * static_cast<std::size_t>(height));
  } catch (const std::bad_alloc&) {
    return {};
  }
  const std::size_t used = static_cast<std::size_t>(width) * 3;
  if (used != stride) {
    for (std::size_t row = 0; row < static_cast<std::size_t>(height); ++row)
      std::memset(image.pixels.data() + row * stride + used, 0, stride - used);
  }
  image.width = width;
  image.height = height;
  image.stride = stride;
  return {image.pixels.data(), static_cast<std::ptrdiff_t>(stride)};
}

}  // namespace

bool DecodeJpegToBgr(ByteSpan jpeg, BgrImage& image) {
  image = BgrImage{};
  if (DecodeJpegToBgr(jpeg, ProvideUnfilledBgrImageRows, &image)) return true;
  image = BgrImage{};
  return false;
}
