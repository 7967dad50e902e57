// The save editing workflow: open and back up, load, store, replace the bag, close.
#include "editor/save_editor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/memory.h"
#include "commands/conversions.h"
#include "commands/file_commands.h"
#include "commands/file_registry.h"
#include "commands/file_splice.h"
#include "commands/file_system.h"
#include "commands/values.h"
#include "editor/backup_folder.h"
#include "editor/history.h"
#include "editor/system_file.h"

namespace {

const FileSystem& System() { return CurrentFileSystem(); }

// FileOpen, then the length, which is first known here: a file the 32-bit offsets cannot
// reach (whose length FileLength cannot even say) is closed again and answers 0.
int OpenAddressableSave(const char* path, int mode, bool* tooLarge) {
  *tooLarge = false;
  int file = FileOpen(path, mode, kShareReadWrite);
  std::int64_t length = 0;
  if (file != 0 && CurrentFileSystem().length(RegisteredFileHandle(file), &length) && length >= kLargestSaveLength) {
    FileClose(file);
    *tooLarge = true;
    return 0;
  }
  return file;
}

// Writes the copy from the editor's open save: a temporary name, flushed, then renamed over
// the old copy, which goes into the history when it differs. Records the copy in the editor.
bool BackUpOpenSave(SaveEditor& editor, const std::string& folder, const std::string& name) {
  const FileSystem& system = System();
  std::string target = folder + name;
  if (!LinkAmongOwnFolders(folder).empty() || !PrepareWorkFolder(folder)) return false;
  if (!FlushBlankedJournal(editor)) return false;
  std::string partial = WorkFolder(folder) + name + kPartialSuffix;
  CopyOutcome copied{false, 0, std::string()};
  {
    SystemFile out = SystemFile::New(partial);
    if (!out.IsOpen()) return false;
    copied = StreamFile(RegisteredFileHandle(editor.saveFile), out.Handle());
    copied.done = out.FlushAndClose() && copied.done;
  }
  FileSeekStart(editor.saveFile);
  if (!copied.done) {
    system.removeFile(partial.c_str());
    return false;
  }
  if (!PlaceBackupCopy(editor.savePath, folder, name, partial, copied, editor.clock())) return false;
  editor.backupPath = target;
  editor.backupLength = copied.length;
  editor.backupHash = copied.hash;
  editor.writtenSinceBackup = false;
  return true;
}

// The save's edit lock for the length of one edit, where journals guard edits: the checks the
// edit makes and its writes are then one step for every other run.
class EditLockHold {
 public:
  explicit EditLockHold(SaveEditor& editor)
      : editor_(editor), taken_(editor.safeguards.journal ? TakeEditLock(editor) : EditLock::kNone) {}
  ~EditLockHold() { ReleaseEditLock(editor_); }
  EditLockHold(const EditLockHold&) = delete;
  EditLockHold& operator=(const EditLockHold&) = delete;
  bool Busy() const { return taken_ == EditLock::kBusy; }

 private:
  SaveEditor& editor_;
  EditLock taken_;
};

// An edit after another in the same open starts from the save as it is now: it is backed up
// first, as the open backed it up, and the journal and any put-back work from that copy.
// False when the copy cannot be made: then nothing may be written, for nothing could put
// the save back.
bool BackUpBeforeLaterEdit(SaveEditor& editor) {
  if (!editor.writtenSinceBackup || !editor.safeguards.journal || editor.backupHash.empty()) return true;
  SaveKeys keys;
  return KeysOf(editor, editor.savePath.c_str(), &keys) && BackUpOpenSave(editor, keys.folder, keys.name);
}

// A save that cannot be opened to be changed (a read-only one) is still copied, read as it
// may be. The copy is a new file, so that its time is when it was kept, as every copy's is.
bool CopyByPath(const char* path, const std::string& folder, const std::string& name, std::int64_t now) {
  const FileSystem& system = System();
  if (!LinkAmongOwnFolders(folder).empty() || !PrepareWorkFolder(folder)) return false;
  std::string partial = WorkFolder(folder) + name + kPartialSuffix;
  CopyOutcome made{false, 0, std::string()};
  {
    SystemFile save(path, kOpenToRead);
    SystemFile out = SystemFile::New(partial);
    if (save.IsOpen() && out.IsOpen()) made = StreamFile(save.Handle(), out.Handle());
    made.done = out.IsOpen() && out.FlushAndClose() && made.done;
  }
  if (!made.done) {
    system.removeFile(partial.c_str());
    return false;
  }
  return PlaceBackupCopy(path, folder, name, partial, made, now);
}

}  // namespace

bool SaveIsItsOwnBackup(const SaveEditor& editor, const char* path) {
  SaveKeys keys;
  if (path == nullptr || !KeysOf(editor, path, &keys)) return false;
  return SameFile(path, (keys.folder + keys.name).c_str());
}

OpenSaveResult OpenSave(SaveEditor& editor, const char* path) {
  // A save held before is closed, not left open until the program ends.
  CloseSave(editor);
  editor.savePath = path != nullptr ? path : "";
  editor.backupPath.clear();
  editor.backupHash.clear();
  editor.backupLength = -1;
  editor.opened = SaveSnapshot();
  OpenSaveResult result{false, false, std::string(), InterruptedEdit::kNone};
  std::string name = BackupName(path, editor.pathEncoding);
  // Refused before any folder is made: the open can neither back the save up nor edit it
  // without harming the copy it is.
  if (SaveIsItsOwnBackup(editor, path)) {
    result.saveIsBackup = true;
    result.backupPath = BackupFolderOf(editor) + name;
    return result;
  }
  // A copy under the name of the folder it would live beside would stand in that folder's way
  // for every save: this save opens without one, and nothing is written.
  if (IsReservedBackupName(name)) {
    result.reservedName = name;
    name.clear();
  }
  std::string folder = name.empty() ? std::string() : PreparedBackupFolder(editor.backupFolder, editor.pathEncoding);
  // The save still opens, without a copy: nothing is written through a link, nor beside a
  // file where a folder of the backup folder's own belongs.
  if (!folder.empty()) result.linkedFolder = LinkAmongOwnFolders(folder);
  if (!folder.empty() && result.linkedFolder.empty()) result.fileForFolder = FileAmongOwnFolders(folder);
  // One lock over the journal check and the copy: no other run's edit begins while the check
  // looks, nor while the save is copied, so the copy is never of a half-written save.
  if (!folder.empty() && result.linkedFolder.empty() && result.fileForFolder.empty() &&
      TakeEditLock(editor) == EditLock::kBusy) {
    result.interrupted = InterruptedEdit::kBusy;
    result.backupPath = folder + name;
    return result;
  }
  struct LockLetGo {
    SaveEditor& editor;
    ~LockLetGo() { ReleaseEditLock(editor); }
  } letGo{editor};
  // Before the copy: the copy of a half-edited save must not replace the good one.
  if (!folder.empty()) result.interrupted = RollBackInterruptedEdit(editor, path, nullptr, &result.staleJournalDropped);
  // A save to be checked is neither backed up over its backup nor edited.
  if (OpenStopsAt(result.interrupted, OtherSavesJournal::kOpenWithoutBackup)) {
    result.backupPath = folder + name;
    return result;
  }

  int file = OpenAddressableSave(path, kOpenToReadWrite, &result.tooLarge);
  editor.saveFile = file;
  editor.state = file != 0 ? SaveState::kOpen : SaveState::kNone;
  result.opened = file != 0;
  // Nothing to copy by path either: a copy of gigabytes would hold no save the editor can use.
  if (result.tooLarge) return result;

  // The copy is tried also when the open failed, and reported rather than passed over.
  if (!folder.empty()) {
    result.backupPath = folder + name;
    bool journalStays = result.interrupted == InterruptedEdit::kOtherSave ||
                        result.interrupted == InterruptedEdit::kRestoreFailed;
    // On disk before the first write to the save: a crash during an edit must not find the
    // save changed and its backup still in the cache.
    if (!journalStays && result.linkedFolder.empty() && result.fileForFolder.empty()) {
      result.backupMade =
          file != 0 ? BackUpOpenSave(editor, folder, name) : CopyByPath(path, folder, name, editor.clock());
    }
  }
  // What an edit checks the save against: the copy's own hash when one was streamed.
  if (file != 0) TakeSnapshot(editor, result.backupMade ? editor.backupHash : std::string());
  return result;
}

OpenSaveResult OpenSaveForReading(SaveEditor& editor, const char* path) {
  CloseSave(editor);
  editor.savePath = path != nullptr ? path : "";
  editor.opened = SaveSnapshot();
  OpenSaveResult result{false, false, std::string()};
  int file = OpenAddressableSave(path, kOpenToRead, &result.tooLarge);
  editor.saveFile = file;
  editor.state = file != 0 ? SaveState::kOpen : SaveState::kNone;
  result.opened = file != 0;
  return result;
}

std::array<LoadedField, kSaveFieldCount> LoadFields(const SaveEditor& editor) {
  std::array<LoadedField, kSaveFieldCount> fields;
  for (int i = 0; i < kSaveFieldCount; ++i) {
    fields[i] = LoadedField{ReadSaveField(editor, kSaveFields[i].offsetText, kSaveFieldWidth), false};
    if (!kSaveFields[i].hasRangeRule) continue;
    double level = ToNumber(fields[i].text.c_str());
    if (level < kLowestLevel || level > kHighestLevel) fields[i] = LoadedField{kNotJoinedText, true};
  }
  return fields;
}

bool SaveFieldsResult::Succeeded() const {
  if (!saveWasOpen) return false;
  for (FieldWrite field : fields) {
    if (field != FieldWrite::kWritten && field != FieldWrite::kEmptyText && field != FieldWrite::kNotJoined) {
      return false;
    }
  }
  return true;
}

namespace {

// A field SaveFields will write: where, and the four bytes.
struct PlannedField {
  std::int64_t offset;
  std::string bytes;
};

// The bytes a field's value takes, little-endian.
std::string FieldBytes(std::uint32_t value) {
  std::string bytes;
  for (int i = 0; i < kSaveFieldWidth; ++i) bytes += static_cast<char>(value >> (8 * i));
  return bytes;
}

// What a text asks of its field, before anything is written.
enum class FieldPlan { kKeep, kNotJoined, kWrite, kRefused };
FieldPlan PlanOf(const char* text, int field, FieldTexts reading, std::uint32_t* value) {
  if (text == nullptr) return FieldPlan::kKeep;
  if (std::strcmp(text, kNotJoinedText) == 0) return FieldPlan::kNotJoined;
  if (reading == FieldTexts::kAsTyped) {
    if (*text == '\0') return FieldPlan::kKeep;
    *value = static_cast<std::uint32_t>(ToInteger(text));
    return FieldPlan::kWrite;
  }
  std::int64_t number = 0;
  if (!ReadWholeNumber(text, &number) || number < LowestFieldValue(field) || number > HighestFieldValue(field)) {
    return FieldPlan::kRefused;
  }
  *value = static_cast<std::uint32_t>(number);
  return FieldPlan::kWrite;
}

std::int64_t OffsetOf(const SaveEditor& editor, int field) {
  std::string offset = std::string("0x") + kSaveFields[field].offsetText;
  return static_cast<std::uint32_t>(editor.hexTextReader(offset.c_str()));
}

// The whole result of an edit that replaces runs of a file of `length` bytes.
std::vector<ResultPart> ResultOfReplacements(std::vector<PlannedField> replacements, std::int64_t length) {
  std::sort(replacements.begin(), replacements.end(),
            [](const PlannedField& a, const PlannedField& b) { return a.offset < b.offset; });
  std::vector<ResultPart> parts;
  std::int64_t kept = 0;
  for (const PlannedField& replacement : replacements) {
    if (replacement.offset > kept) parts.push_back(ResultPart{true, kept, replacement.offset - kept, std::string()});
    parts.push_back(ResultPart{false, 0, static_cast<std::int64_t>(replacement.bytes.size()), replacement.bytes});
    kept = replacement.offset + static_cast<std::int64_t>(replacement.bytes.size());
  }
  if (length > kept) parts.push_back(ResultPart{true, kept, length - kept, std::string()});
  return parts;
}

bool ReadsBack(const SaveEditor& editor, std::int64_t offset, const std::string& bytes) {
  if (!FileSeek(editor.saveFile, static_cast<std::int32_t>(offset))) return false;
  void* read = FileReadBytes(editor.saveFile, static_cast<std::int32_t>(bytes.size()));
  bool same = ByteSetLength(read) == bytes.size() && std::memcmp(ByteSetBytes(read), bytes.data(), bytes.size()) == 0;
  FreeMemory(read);
  return same;
}

}  // namespace

bool LengthHoldsAllFields(const SaveEditor& editor, std::int64_t length) {
  for (int i = 0; i < kSaveFieldCount; ++i) {
    if (OffsetOf(editor, i) + kSaveFieldWidth > length) return false;
  }
  return true;
}

bool SaveHoldsAllFields(const SaveEditor& editor) {
  return IsSaveOpen(editor) && LengthHoldsAllFields(editor, FileLength(editor.saveFile));
}

SaveFieldsResult SaveFields(SaveEditor& editor, const std::array<const char*, kSaveFieldCount>& texts,
                            FieldTexts reading) {
  SaveFieldsResult result{IsSaveOpen(editor), {}};
  if (!result.saveWasOpen) {
    result.fields.fill(FieldWrite::kNoSave);
    CloseSave(editor);
    return result;
  }
  // Every check that can refuse runs before the first byte is written.
  std::int64_t length = FileLength(editor.saveFile);
  std::array<bool, kSaveFieldCount> planned{};
  std::vector<PlannedField> writes;
  bool refused = false;
  for (int i = 0; i < kSaveFieldCount; ++i) {
    std::uint32_t value = 0;
    switch (PlanOf(texts[i], i, reading, &value)) {
      case FieldPlan::kKeep: result.fields[i] = FieldWrite::kEmptyText; continue;
      // "人物未出场" stands for a level outside the joined range that was shown, not typed: the
      // stored level stays rather than becoming 0.
      case FieldPlan::kNotJoined: result.fields[i] = FieldWrite::kNotJoined; continue;
      case FieldPlan::kRefused:
        result.fields[i] = FieldWrite::kRefused;
        if (result.refusedField < 0) result.refusedField = i;
        refused = true;
        continue;
      case FieldPlan::kWrite: break;
    }
    PlannedField field{OffsetOf(editor, i), FieldBytes(value)};
    // Writing past the end would grow the file and leave the field's other bytes missing.
    if (length < 0 || field.offset + kSaveFieldWidth > length) {
      result.fields[i] = length < 0 ? FieldWrite::kFailed : FieldWrite::kOutsideFile;
      refused = true;
      continue;
    }
    planned[i] = true;
    writes.push_back(field);
  }
  // Checked and written under one lock; while another edit holds it the save stays open.
  EditLockHold lock(editor);
  if (result.refusedField < 0 && (refused || !writes.empty()) && lock.Busy()) {
    result.busy = true;
    for (int i = 0; i < kSaveFieldCount; ++i) {
      if (planned[i]) result.fields[i] = FieldWrite::kNotWritten;
    }
    return result;
  }
  // A field the file no longer holds may be another program's doing: that is said first. A
  // refused typed text keeps the save open, checked again at the next store.
  SaveOnDisk onDisk = result.refusedField < 0 && (refused || !writes.empty()) ? CompareWithOpenedSave(editor)
                                                                             : SaveOnDisk::kAsOpened;
  if (onDisk != SaveOnDisk::kAsOpened) {
    result.changedOnDisk = onDisk == SaveOnDisk::kChanged;
    // A check that could not read the file stores nothing, and says the store failed.
    for (int i = 0; i < kSaveFieldCount && !result.changedOnDisk; ++i) {
      if (planned[i]) result.fields[i] = FieldWrite::kFailed;
      planned[i] = false;
    }
    refused = true;
  }
  if (refused) {
    for (int i = 0; i < kSaveFieldCount; ++i) {
      if (planned[i]) result.fields[i] = FieldWrite::kNotWritten;
    }
    if (result.refusedField < 0) CloseSave(editor);
    return result;
  }
  if (writes.empty()) {
    CloseSave(editor);
    return result;
  }
  EditGuard guard = BackUpBeforeLaterEdit(editor) ? BeginEdit(editor, "store", ResultOfReplacements(writes, length))
                                                  : EditGuard::kRefused;
  if (guard == EditGuard::kRefused) {
    result.journalFailed = true;
    for (int i = 0; i < kSaveFieldCount; ++i) {
      if (planned[i]) result.fields[i] = FieldWrite::kFailed;
    }
    CloseSave(editor);
    return result;
  }
  editor.writtenSinceBackup = true;
  bool done = true;
  std::size_t write = 0;
  for (int i = 0; i < kSaveFieldCount; ++i) {
    if (!planned[i]) continue;
    const PlannedField& field = writes[write++];
    void* bytes = NewByteSet(field.bytes.data(), field.bytes.size());
    bool written = FileSeek(editor.saveFile, static_cast<std::int32_t>(field.offset)) && FileWriteBytes(editor.saveFile, bytes);
    FreeMemory(bytes);
    result.fields[i] = written ? FieldWrite::kWritten : FieldWrite::kFailed;
    done = done && written;
  }
  bool flushed = !done || FlushSave(editor);
  write = 0;
  for (int i = 0; i < kSaveFieldCount; ++i) {
    if (!planned[i]) continue;
    const PlannedField& field = writes[write++];
    if (result.fields[i] != FieldWrite::kWritten) continue;
    bool readBack = !editor.safeguards.readBack || ReadsBack(editor, field.offset, field.bytes);
    if (!flushed || !readBack) result.fields[i] = FieldWrite::kFailed;
    done = done && flushed && readBack;
  }
  if (guard == EditGuard::kJournalled && done) FinishEdit(editor);
  // Without a journal nothing can tell the save from its backup: a failed store counts as
  // one that could not be put back.
  if (!done) result.saveDamaged = guard != EditGuard::kJournalled || !PutBackAfterFailedEdit(editor);
  CloseSave(editor);
  return result;
}

AddItemsResult AddItems(SaveEditor& editor, const std::array<bool, kItemCount>& selected) {
  if (!IsSaveOpen(editor)) return AddItemsResult::kNoSave;
  // The bag is found, checked and replaced under one lock: no other run's edit moves it between.
  EditLockHold lock(editor);
  if (lock.Busy()) return AddItemsResult::kBusy;
  BagAnchorSearch search = SearchBagAnchor(editor);
  if (!search.readWholeFile) return AddItemsResult::kReadFailed;
  // A bag gone or cut off since the open is another program's doing: that is said first.
  if (search.anchor == kNoBagAnchor) {
    return SaveChangedSinceOpen(editor) ? AddItemsResult::kChangedOnDisk : AddItemsResult::kNoBagAnchor;
  }
  bool countReadFailed = false;
  std::int32_t records = CountBagRecords(editor, search.anchor, &countReadFailed);
  std::int32_t length = FileLength(editor.saveFile);
  if (countReadFailed || length < 0) return AddItemsResult::kReadFailed;
  // Without the bag's ending zero the delete would run past the end of the file.
  std::int64_t removed = std::int64_t{records} * kBagRecordSize;
  if (BagRunsPastTheEnd(search.anchor, records, length)) {
    return SaveChangedSinceOpen(editor) ? AddItemsResult::kChangedOnDisk : AddItemsResult::kBagCut;
  }

  // One step in place of the delete and the fourteen inserts at the anchor: the counted
  // records go and the new ones come, the last inserted,
  // and so the highest row, first.
  std::string inserted;
  for (int row = kItemCount - 1; row >= 0; --row) {
    if (!selected[row]) continue;
    BagRecord record = MakeInsertedRecord(editor, row);
    inserted.append(reinterpret_cast<const char*>(record.data()), record.size());
  }
  std::vector<ResultPart> result;
  if (search.anchor > 0) result.push_back(ResultPart{true, 0, search.anchor, std::string()});
  if (!inserted.empty()) result.push_back(ResultPart{false, 0, static_cast<std::int64_t>(inserted.size()), inserted});
  std::int64_t tail = length - search.anchor - removed;
  if (tail > 0) result.push_back(ResultPart{true, search.anchor + removed, tail, std::string()});
  // Refused before the journal: the offsets are 32-bit, and the splice would fail only half way.
  if (length - removed + static_cast<std::int64_t>(inserted.size()) >= kLargestSaveLength) {
    return AddItemsResult::kTooLarge;
  }
  switch (CompareWithOpenedSave(editor)) {
    case SaveOnDisk::kAsOpened: break;
    case SaveOnDisk::kChanged: return AddItemsResult::kChangedOnDisk;
    case SaveOnDisk::kUnreadable: return AddItemsResult::kReadFailed;
  }
  if (!BackUpBeforeLaterEdit(editor)) return AddItemsResult::kJournalFailed;
  EditGuard guard = BeginEdit(editor, "items", result);
  if (guard == EditGuard::kRefused) return AddItemsResult::kJournalFailed;
  editor.writtenSinceBackup = true;

  SpliceResult spliced =
      ReplaceFileBytes(editor.saveFile, search.anchor, removed, reinterpret_cast<const std::uint8_t*>(inserted.data()),
                       inserted.size(), kFileMoveBlockSize, kFileMoveBlockSize, editor.safeguards.readBack,
                       editor.safeguards.flush);
  if (spliced == SpliceResult::kDone && !FlushSave(editor)) spliced = SpliceResult::kFailedChanged;
  if (guard == EditGuard::kJournalled) {
    if (spliced == SpliceResult::kDone) {
      FinishEdit(editor);
    } else {
      spliced = PutBackAfterFailedEdit(editor) ? SpliceResult::kFailedRestored : SpliceResult::kFailedChanged;
    }
  }
  switch (spliced) {
    case SpliceResult::kDone:
      // The save stays open for another add, which checks it against the bytes written here.
      if (editor.opened.taken) TakeSnapshot(editor);
      return AddItemsResult::kDone;
    case SpliceResult::kFailedRestored:
      editor.writtenSinceBackup = false;  // the save holds its backup's bytes again
      return AddItemsResult::kWriteFailed;
    case SpliceResult::kFailedChanged:
      break;
  }
  // Its journal stays for the next open to roll back: no further edit is made on these bytes.
  CloseSave(editor);
  return AddItemsResult::kWriteFailedFileChanged;
}

void CloseSave(SaveEditor& editor) {
  ReleaseEditLock(editor);
  if (editor.state != SaveState::kOpen) return;
  FileClose(editor.saveFile);
  editor.saveFile = 0;
  editor.state = SaveState::kClosed;
}
