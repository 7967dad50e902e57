#pragma once
// The save editor: the operations the window's handlers and the command line run on the
// one save the user works on: open and back it up, load and store its fields, replace its
// bag, close it. It takes and returns texts, rows and flags, so it can be driven without a
// window. Texts are GBK byte strings.
#include <array>
#include <cstdint>
#include <string>

#include "editor/journal.h"
#include "editor/save_file.h"

struct OpenSaveResult {
  bool opened;
  bool backupMade;          // copied and flushed to disk
  std::string backupPath;   // where the copy went, or empty when no plain name could be had
  InterruptedEdit interrupted = InterruptedEdit::kNone;
  // A folder of the backup folder's own (its working files, its history) that is a link:
  // nothing was written through it and no copy was made. Empty when none is.
  std::string linkedFolder{};
  // The save is the very file its backup would be written to: nothing was touched.
  bool saveIsBackup = false;
  // The file is kLargestSaveLength bytes or more: it was closed again and nothing was copied.
  bool tooLarge = false;
  // A journal was found whose edit cannot have left the save as it is (a newer save took
  // its place): the journal went and the save was opened and backed up as at any open.
  bool staleJournalDropped = false;
  // The backup name is one of the backup folder's own folders: nothing was written.
  std::string reservedName{};
  // One of the backup folder's own folders is a file (left by an older build): nothing was
  // written. Empty when none is.
  std::string fileForFolder{};
};
// Offsets into a save are 32-bit: a file of 2 GiB or more is refused at its open.
constexpr std::int64_t kLargestSaveLength = std::int64_t{1} << 31;
// Closes the save held before and rolls back an edit its journal shows unfinished. Then
// opens the file read-write with sharing and copies it into the backup folder from the
// open file (a failed open copies by path), keeping the copy it replaces in the history
// when that one differs. An unfinished edit that could not be rolled back (its backup does
// not verify, or the save could not be written) stops the open: the save is to be checked.
OpenSaveResult OpenSave(SaveEditor& editor, const char* path);
// Opens read-only and makes no copy: for looking at a save without touching its backup.
// Answers opened and tooLarge; backupMade stays false.
OpenSaveResult OpenSaveForReading(SaveEditor& editor, const char* path);

// The save and the backup folder's copy it would get are one file, however either is named:
// backing it up would replace the save by its own copy.
bool SaveIsItsOwnBackup(const SaveEditor& editor, const char* path);

struct LoadedField {
  std::string text;
  bool notJoined;
};
std::array<LoadedField, kSaveFieldCount> LoadFields(const SaveEditor& editor);

struct SaveFieldsResult {
  bool saveWasOpen;
  std::array<FieldWrite, kSaveFieldCount> fields;
  // A write failed and the save could not be put back: the backup holds its good bytes.
  bool saveDamaged = false;
  // The journal that guards the edit could not be written: nothing was written.
  bool journalFailed = false;
  // The first field whose text was refused (kRefused), or -1: nothing was written.
  int refusedField = -1;
  // The save on disk is no longer what was opened: nothing was written.
  bool changedOnDisk = false;
  // Another edit of the save holds its lock: nothing was written, and the save stays open.
  bool busy = false;
  // Every field was written or deliberately kept (an empty or "人物未出场" text).
  bool Succeeded() const;
};
// How SaveFields reads its texts.
enum class FieldTexts {
  // As the window did before it checked them: an empty or "人物未出场" text keeps the field,
  // any other is read as ToInteger reads it, wrapping. The command line checks its own.
  kAsTyped,
  // As the player typed them: null or "人物未出场" keeps the field; any other text must be a
  // whole number (ReadWholeNumber) in the field's range, or the store is refused.
  kChecked,
};
// Writes the five texts in table order, then closes the save. Every field or none: a
// refused text, a field beyond the end of the file or a save changed since its open stop
// the store before its first byte. After a refused text, or while another edit holds the
// save, the save stays open, for the store to be tried again.
SaveFieldsResult SaveFields(SaveEditor& editor, const std::array<const char*, kSaveFieldCount>& texts,
                            FieldTexts reading = FieldTexts::kAsTyped);

// A file of this length holds all five fields whole.
bool LengthHoldsAllFields(const SaveEditor& editor, std::int64_t length);
// The file holds all five fields whole.
bool SaveHoldsAllFields(const SaveEditor& editor);

enum class AddItemsResult {
  kDone,
  kNoSave,       // nothing changed
  kNoBagAnchor,  // fewer than four end-of-list markers: nothing changed
  kBagCut,       // the file ends inside the bag's last record: nothing changed
  kReadFailed,   // the file could not be read as far as needed: nothing changed
  kJournalFailed,  // the journal that guards the edit could not be written: nothing changed
  kWriteFailed,  // a write failed and the file was put back byte for byte
  kWriteFailedFileChanged,  // the system refused even putting it back: the backup holds the save
  kChangedOnDisk,  // the save is no longer what was opened: nothing changed
  kTooLarge,       // the new bag would take the save to kLargestSaveLength or more: nothing changed
  kBusy,           // another edit of the save holds its lock: nothing changed
};
// Replaces the bag's records by one record per selected row, the highest row first. The
// save stays open, unless a failed write could not be put back. Every add after the first
// of an open backs the save up first, as the open did.
AddItemsResult AddItems(SaveEditor& editor, const std::array<bool, kItemCount>& selected);

void CloseSave(SaveEditor& editor);
