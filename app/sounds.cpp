#include "app/sounds.h"

#include <mmsystem.h>

#include "app/system_libraries.h"

namespace {
// The system's player, loaded when the first sound plays.
BOOL SystemPlaySound(LPCWSTR sound, HMODULE module, DWORD flags) {
  static const auto play = SystemFunction<decltype(PlaySoundW)>(kPlaySoundWide);
  return play != nullptr && play(sound, module, flags);
}

struct MemorySound {
  std::vector<std::uint8_t> bytes;
  const void* owner = nullptr;
};
MemorySound& SoundPlaying() {
  static MemorySound playing;
  return playing;
}

bool SystemPlaySoundBytes(const std::vector<std::uint8_t>& wav, DWORD flags, const void* owner) {
  if (wav.empty()) return false;
  // The copy is handed to the system first; only once it has started (so the sound
  // before it has ended) is the previous copy let go.
  std::vector<std::uint8_t> copy = wav;
  if (!SystemPlaySound(reinterpret_cast<LPCWSTR>(copy.data()), nullptr, SND_MEMORY | SND_ASYNC | SND_NODEFAULT | flags))
    return false;
  MemorySound& playing = SoundPlaying();
  playing.bytes = std::move(copy);  // a moved vector keeps its buffer
  playing.owner = owner;
  return true;
}

bool SystemPlaySoundResource(const char* name, DWORD flags) {
  static const auto play = SystemFunction<decltype(PlaySoundA)>(kPlaySoundNarrow);
  return play != nullptr && play(name, GetModuleHandleW(nullptr), SND_RESOURCE | SND_ASYNC | SND_NODEFAULT | flags) != FALSE;
}

void SystemStopSoundOf(const void* owner) {
  MemorySound& playing = SoundPlaying();
  if (playing.owner != owner || playing.bytes.empty()) return;
  SystemPlaySound(nullptr, nullptr, 0);
  playing.bytes.clear();
  playing.owner = nullptr;
}

SoundPlayer currentSoundPlayer = {SystemPlaySoundBytes, SystemPlaySoundResource, SystemStopSoundOf};
}  // namespace

const SoundPlayer& SetSoundPlayer(const SoundPlayer& player) {
  static SoundPlayer replaced;
  replaced = currentSoundPlayer;
  currentSoundPlayer = player;
  return replaced;
}

bool PlaySoundBytes(const std::vector<std::uint8_t>& wav, DWORD flags, const void* owner) {
  return currentSoundPlayer.playBytes(wav, flags, owner);
}

bool PlaySoundResource(const char* name, DWORD flags) { return currentSoundPlayer.playResource(name, flags); }

void StopSoundOf(const void* owner) { currentSoundPlayer.stopOf(owner); }
