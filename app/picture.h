#pragma once
// The frame's picture decoder (request 1003) and the window icon rule.
#include <windows.h>

#include "base/byte_reader.h"

enum class PictureFormat { kNone, kJpeg, kBitmap, kIcon, kGif, kPcx };

// What the first bytes say the picture is; a block shorter than 6 bytes is no picture.
PictureFormat RecognisePicture(ByteSpan bytes);

// A 24-bit top-down DIB section of the picture, owned by the caller; null for no
// picture, a format this decoder does not read (icons, GIF, PCX) or a corrupt one.
HBITMAP DecodePicture(ByteSpan bytes);

// The icon of an icon file for one icon size: the first entry `width` pixels wide with
// a colour count above 15, else the last entry. Null when the file yields no icon.
// Owned by the caller (DestroyIcon).
HICON IconFromIconFile(ByteSpan file, int width);
