#pragma once
// Sounds of the window type and the controls: WAV images from memory and the program's
// resources, through a player a test can replace.
#include <windows.h>

#include <cstdint>
#include <vector>

// Plays a WAV file image asynchronously (PlaySound from memory, plus `flags`). The
// system reads the bytes while it plays, so the player keeps its own copy until the
// next sound has started; `owner` marks whose sound it is. False when nothing started.
bool PlaySoundBytes(const std::vector<std::uint8_t>& wav, DWORD flags, const void* owner);
// Plays a WAV resource of the program asynchronously (plus `flags`).
bool PlaySoundResource(const char* name, DWORD flags);
// Stops the sound playing from memory when `owner` started it.
void StopSoundOf(const void* owner);

// The player behind the three routines above: the system's by default; a test puts one
// in that logs what would be heard. SetSoundPlayer answers the one it replaces.
struct SoundPlayer {
  bool (*playBytes)(const std::vector<std::uint8_t>& wav, DWORD flags, const void* owner);
  bool (*playResource)(const char* name, DWORD flags);
  void (*stopOf)(const void* owner);
};
const SoundPlayer& SetSoundPlayer(const SoundPlayer& player);
