#pragma once
// The frame's picture decoder (request 1003) and the window icon rule.
#include <windows.h>

#include "decoders/picture_readers.h"
#include "base/byte_reader.h"

// A 24-bit top-down DIB section of the picture, owned by the caller; null for no
// picture, a corrupt or oversized one. JPEG, bitmaps, the bitmap entries of icon and
// cursor files (their largest, over black) and PCX are read by the portable readers;
// GIF and PNG icon entries by the system's imaging component, and without one they
// give nothing.
HBITMAP DecodePicture(ByteSpan bytes);

// A new 24-bit top-down DIB section of `picture` resampled smoothly to width x height,
// owned by the caller; null for no picture or an empty size.
HBITMAP ScalePicture(HBITMAP picture, int width, int height);

// The icon of an icon file for one icon size: the first entry `width` pixels wide with
// a colour count above 15, else the last entry. Null when the file yields no icon.
// Owned by the caller (DestroyIcon).
HICON IconFromIconFile(ByteSpan file, int width);
