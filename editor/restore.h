#pragma once
// The copies kept of a save, listed and put back over it.
#include <string>
#include <vector>

#include "editor/history.h"
#include "editor/save_editor.h"

// The copies kept of the save at a path (KeptCopy: first the backup folder's copy, then the
// history's, newest first); none when it can have no copy.
std::vector<KeptCopy> KeptCopies(const SaveEditor& editor, const char* savePath);

// Takes each copy's hash, for a list that a restore later checks its choice against.
void HashKeptCopies(std::vector<KeptCopy>& copies);

// A kept copy too short to hold the money and the levels: no save the editor can change.
bool IsTooShortToBeASave(const SaveEditor& editor, const KeptCopy& copy);

struct RestoreRequest {
  int number = 1;  // of KeptCopies, from 1
  // The copy as a list showed it (with its hash): the restore goes on only while copy
  // `number` is still that one, with the same length, time and bytes. Null: whatever it is.
  const KeptCopy* listed = nullptr;
  // A copy too short to be a save is restored all the same.
  bool evenIfTooShort = false;
};

enum class RestoreResult {
  kRestored,
  kMadeAnew,      // the save was missing: the copy became the save, and nothing was backed up
  kNoSuchCopy,
  kNoSave,        // the save cannot be opened, nor is it simply missing: nothing changed
  kOriginUnknown, // the save is missing and the copy does not record which save it is of: nothing made
  kOtherSave,     // the copy was kept of another save of the same backup name: nothing changed
  kOpenFailed,    // the save could not be opened or backed up: nothing changed
  kJournalFailed, // the journal that guards the restore could not be written: nothing changed
  kWriteFailed,   // the save is as it was
  kWriteFailedFileChanged,  // the save could not be put back: its journal stays
  kBusy,          // another edit of the save held it, or wrote it meanwhile: nothing changed
  kListChanged,   // copy `number` is no longer the copy listed: nothing changed
  kTooShort,      // the copy is too short to be a save, and was not asked for all the same: nothing changed
  kTooLarge,      // the copy is kLargestSaveLength or more, which no open takes: nothing changed
};
// Copies the kept copy asked for over the save, after backing up the save's current bytes
// as an open does. Closes the save. A deleted save is made anew from a copy recorded as its
// own.
RestoreResult RestoreKeptCopy(SaveEditor& editor, const char* savePath, const RestoreRequest& request);
// Copy `number` as it is now, refused when too short.
RestoreResult RestoreKeptCopy(SaveEditor& editor, const char* savePath, int number);
