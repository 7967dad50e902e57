#pragma once
// The history of a backup name: the copies the backup folder's copy was before, each with
// a record of the save it was taken from and its number among all made under that name;
// pruned to the latest twenty of each save, beside its first.
#include <cstdint>
#include <string>
#include <vector>

#include "editor/system_file.h"

// Seconds since 1970, for the names of the copies kept in the history; tests set it back
// as a clock stepped back by a zone change would be.
using ClockReader = std::int64_t (*)();
std::int64_t SystemClock();

// Makes the whole, flushed copy at `partial` the backup folder's copy of the save at
// `savePath`: its record first, whole and flushed under a working name, then the copy it
// replaces into the history, then both under their names. A copy whose record cannot be
// written is not kept, and the backup fails: restore would take it for any save's.
bool PlaceBackupCopy(const std::string& savePath, const std::string& folder, const std::string& name,
                     const std::string& partial, const CopyOutcome& copied, std::int64_t now);

// Puts the bytes an unfinished edit of `owner` left, whole and flushed at `keeping`, into
// the history as such, with their record; false when they cannot be kept: then neither the
// bytes at `keeping` nor a record stay.
bool KeepUnfinishedBytes(const std::string& folder, const std::string& name, const std::string& owner,
                         const std::string& keeping, std::int64_t now);

// The copies kept of a save: first the backup folder's copy (the save as at its latest
// open), then the history's, newest first.
struct KeptCopy {
  std::string path;
  std::int64_t length;
  std::int64_t modified;  // seconds since 1970
  // The bytes an unfinished change left, kept when it was rolled back: no version saved whole.
  bool interrupted = false;
  // The first copy ever made of the save, kept for good.
  bool first = false;
  // The hash of its bytes, where the list was asked to take it (HashKeptCopies); else empty.
  std::string hash{};
};
// Those of the save at `savePath`, whose copies have that backup name in that folder.
std::vector<KeptCopy> KeptCopiesOf(const std::string& folder, const std::string& name, const char* savePath);
// The save a kept copy records it was taken from; empty when no record tells.
std::string SaveOfKeptCopy(const std::string& folder, const std::string& name, const std::string& copyPath);
