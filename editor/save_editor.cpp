// The save editing workflow: open and back up, load, store, replace the bag, close.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/memory.h"

#include "commands/conversions.h"
#include "commands/file_commands.h"
#include "commands/file_registry.h"
#include "commands/file_system.h"
#include "commands/values.h"
#include "commands/file_splice.h"
#include "editor/save_editor.h"
#include "editor/save_safety.h"

namespace {

// The back-up name is the rightmost 11 bytes of the path.
constexpr std::size_t kBackupNameLength = 11;

#ifdef _WIN32
constexpr char kFolderSeparator = '\\';
bool IsFolderSeparator(unsigned char c) { return c == '\\' || c == '/'; }
#else
constexpr char kFolderSeparator = '/';
bool IsFolderSeparator(unsigned char c) { return c == '/'; }
#endif

// Bytes in the character that starts at `at`: a GBK lead byte takes the byte after it;
// UTF-8 needs no pairing, since no byte of a multibyte character is ASCII.
std::size_t CharacterLength(const std::string& text, std::size_t at, PathEncoding encoding) {
  bool pairs = encoding == PathEncoding::kGbk && IsLeadByte(static_cast<unsigned char>(text[at]));
  return pairs && at + 1 < text.size() ? 2 : 1;
}

bool StartsInsideCharacter(const std::string& text, std::size_t at, PathEncoding encoding) {
  if (encoding == PathEncoding::kUtf8) return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
  std::size_t start = 0;
  while (start < at) start += CharacterLength(text, start, encoding);
  return start != at;
}

bool IsSingleByte(const std::string& text, std::size_t at, PathEncoding encoding) {
  return encoding == PathEncoding::kUtf8 || !IsLeadByte(static_cast<unsigned char>(text[at]));
}

// Names that Windows takes for devices, with or without an extension.
bool IsReservedDeviceName(const std::string& name) {
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "COM0", "COM1", "COM2",
                                         "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9", "LPT0", "LPT1",
                                         "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  std::string stem = name.substr(0, name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (const char* device : kDevices) {
    if (stem == device) return true;
  }
  return false;
}

// A name that lands in the folder itself on every system: no separator or drive colon,
// nothing Windows refuses in a name, not a device, not ending in a dot or a space (which
// Windows drops, so "." and ".." are out too).
bool IsPlainFileName(const std::string& name, PathEncoding encoding) {
  if (name.empty()) return false;
  std::size_t lastCharacter = 0;
  for (std::size_t at = 0; at < name.size(); at += CharacterLength(name, at, encoding)) {
    lastCharacter = at;
    auto c = static_cast<unsigned char>(name[at]);
    if (!IsSingleByte(name, at, encoding)) {
      if (CharacterLength(name, at, encoding) < 2) return false;  // a lead byte without its trail
      continue;
    }
    if (c < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr) return false;
  }
  bool endsInDotOrSpace = IsSingleByte(name, lastCharacter, encoding) && (name.back() == '.' || name.back() == ' ');
  return !endsInDotOrSpace && !IsReservedDeviceName(name);
}

// What follows the last separator or drive colon.
std::string OwnFileName(const std::string& path, PathEncoding encoding) {
  std::size_t start = 0;
  for (std::size_t at = 0; at < path.size(); at += CharacterLength(path, at, encoding)) {
    char c = path[at];
    if (IsSingleByte(path, at, encoding) && (c == '\\' || c == '/' || c == ':')) start = at + 1;
  }
  return path.substr(start);
}

bool EndsWithFolderSeparator(const std::string& folder, PathEncoding encoding) {
  std::size_t last = std::string::npos;
  for (std::size_t at = 0; at < folder.size(); at += CharacterLength(folder, at, encoding)) last = at;
  return last != std::string::npos && IsSingleByte(folder, last, encoding) &&
         IsFolderSeparator(static_cast<unsigned char>(folder[last]));
}

// Every level of the folder: DirCreate makes one at a time. Levels that exist, or that
// cannot be made, are passed over; the copy then tells whether the folder is there.
void CreateFolderLevels(const std::string& folder, PathEncoding encoding) {
  for (std::size_t at = 1; at < folder.size(); at += CharacterLength(folder, at, encoding)) {
    if (IsSingleByte(folder, at, encoding) && IsFolderSeparator(static_cast<unsigned char>(folder[at]))) {
      DirCreate(folder.substr(0, at).c_str());
    }
  }
}

// FileOpen, then the length, which is first known here: a file the 32-bit offsets cannot
// reach (whose length FileLength cannot even say) is closed again and answers 0.
int OpenAddressableSave(const char* path, int mode, bool* tooLarge) {
  *tooLarge = false;
  int file = FileOpen(path, mode, 1);
  std::int64_t length = 0;
  if (file != 0 && CurrentFileSystem().length(RegisteredFileHandle(file), &length) && length >= kLargestSaveLength) {
    FileClose(file);
    *tooLarge = true;
    return 0;
  }
  return file;
}

}  // namespace

std::string BackupName(const char* path, PathEncoding encoding) {
  std::string text = path != nullptr ? path : "";
  std::size_t cut = text.size() > kBackupNameLength ? text.size() - kBackupNameLength : 0;
  std::string rightmost = text.substr(cut);
  if (!StartsInsideCharacter(text, cut, encoding) && IsPlainFileName(rightmost, encoding)) return rightmost;
  // The 11 bytes would climb out of the folder, name a subfolder or a device, or begin with
  // half a character: the file's own name keeps the backup in the folder.
  std::string own = OwnFileName(text, encoding);
  return IsPlainFileName(own, encoding) ? own : std::string();
}

std::string BackupFolderOf(const SaveEditor& editor) {
  std::string folder = editor.backupFolder;
  if (!folder.empty() && !EndsWithFolderSeparator(folder, editor.pathEncoding)) folder += kFolderSeparator;
  return folder;
}

std::string PreparedBackupFolder(const SaveEditor& editor) {
  std::string folder = BackupFolderOf(editor);
  if (!folder.empty()) CreateFolderLevels(folder, editor.pathEncoding);
  return folder;
}

std::string HistoryFolder(const std::string& backupFolder) {
  return backupFolder + "history" + kFolderSeparator;
}

std::string WorkFolder(const std::string& backupFolder) { return backupFolder + ".work" + kFolderSeparator; }

OpenSaveResult OpenSave(SaveEditor& editor, const char* path) {
  // A save held before is closed, not left open until the program ends.
  CloseSave(editor);
  editor.savePath = path != nullptr ? path : "";
  editor.backupPath.clear();
  editor.backupHash.clear();
  editor.backupLength = -1;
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
  std::string folder = name.empty() ? std::string() : PreparedBackupFolder(editor);
  // The save still opens, without a copy: nothing is written through a link, nor beside a
  // file where a folder of the backup folder's own belongs.
  if (!folder.empty()) result.linkedFolder = LinkAmongOwnFolders(folder);
  if (!folder.empty() && result.linkedFolder.empty()) result.fileForFolder = FileAmongOwnFolders(folder);
  // Before the copy: the copy of a half-edited save must not replace the good one.
  if (!folder.empty()) result.interrupted = RollBackInterruptedEdit(editor, path, nullptr, &result.staleJournalDropped);
  // A save to be checked is neither backed up over its backup nor edited.
  if (result.interrupted == InterruptedEdit::kBackupIncomplete || result.interrupted == InterruptedEdit::kRestoreFailed ||
      result.interrupted == InterruptedEdit::kBusy) {
    result.backupPath = folder + name;
    return result;
  }

  int file = OpenAddressableSave(path, 3, &result.tooLarge);
  editor.saveFile = file;
  editor.state = file != 0 ? SaveState::kOpen : SaveState::kNone;
  result.opened = file != 0;
  // Nothing to copy by path either: a copy of gigabytes would hold no save the editor can use.
  if (result.tooLarge) return result;

  // The copy is tried also when the open failed, and reported rather than passed over.
  if (folder.empty()) return result;
  result.backupPath = folder + name;
  bool journalStays = result.interrupted == InterruptedEdit::kOtherSave ||
                      result.interrupted == InterruptedEdit::kRestoreFailed;
  if (journalStays || !result.linkedFolder.empty() || !result.fileForFolder.empty()) return result;
  // On disk before the first write to the save: a crash during an edit must not find the
  // save changed and its backup still in the cache.
  result.backupMade = file != 0 ? BackUpOpenSave(editor, folder, name) : CopyByPath(path, folder, name, editor.clock());
  return result;
}

OpenSaveResult OpenSaveForReading(SaveEditor& editor, const char* path) {
  CloseSave(editor);
  OpenSaveResult result{false, false, std::string()};
  int file = OpenAddressableSave(path, 1, &result.tooLarge);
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
    if (level < 0 || level > 99) fields[i] = LoadedField{kNotJoinedText, true};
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

bool PlanFieldWrite(const SaveEditor& editor, const char* offsetText, const char* text, std::int64_t length,
                    PlannedField* planned) {
  if (text == nullptr || *text == '\0' || std::strcmp(text, kNotJoinedText) == 0) return false;
  std::string offset = std::string("0x") + offsetText;
  planned->offset = static_cast<std::uint32_t>(editor.hexTextReader(offset.c_str()));
  if (planned->offset + kSaveFieldWidth > length) return false;
  auto value = static_cast<std::uint32_t>(ToInteger(text));
  planned->bytes.clear();
  for (int i = 0; i < kSaveFieldWidth; ++i) planned->bytes += static_cast<char>(value >> (8 * i));
  return true;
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

SaveFieldsResult SaveFields(SaveEditor& editor, const std::array<const char*, kSaveFieldCount>& texts) {
  SaveFieldsResult result{IsSaveOpen(editor), {}};
  std::array<bool, kSaveFieldCount> planned{};
  std::vector<PlannedField> writes;
  EditGuard guard = EditGuard::kUnguarded;
  if (result.saveWasOpen) {
    std::int64_t length = FileLength(editor.saveFile);
    PlannedField field;
    for (int i = 0; i < kSaveFieldCount; ++i) {
      planned[i] = PlanFieldWrite(editor, kSaveFields[i].offsetText, texts[i], length, &field);
      if (planned[i]) writes.push_back(field);
    }
    if (!writes.empty()) guard = BeginEdit(editor, "store", ResultOfReplacements(writes, length));
  }
  bool done = true;
  for (int i = 0; i < kSaveFieldCount; ++i) {
    // "人物未出场" stands for a level outside 0..99 that was shown, not typed: the stored
    // level stays rather than becoming 0.
    if (result.saveWasOpen && texts[i] != nullptr && std::strcmp(texts[i], kNotJoinedText) == 0) {
      result.fields[i] = FieldWrite::kNotJoined;
      continue;
    }
    if (guard == EditGuard::kRefused && planned[i]) {
      result.journalFailed = true;
      result.fields[i] = FieldWrite::kFailed;
      continue;
    }
    result.fields[i] = WriteSaveField(editor, kSaveFields[i].offsetText, kSaveFieldWidth, texts[i]);
    done = done && (!planned[i] || result.fields[i] == FieldWrite::kWritten);
  }
  if (guard != EditGuard::kRefused && !writes.empty()) {
    bool flushed = !done || FlushSave(editor);
    std::size_t write = 0;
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
  }
  CloseSave(editor);
  return result;
}

AddItemsResult AddItems(SaveEditor& editor, const std::array<bool, kItemCount>& selected) {
  if (!IsSaveOpen(editor)) return AddItemsResult::kNoSave;
  BagAnchorSearch search = SearchBagAnchor(editor);
  if (!search.readWholeFile) return AddItemsResult::kReadFailed;
  if (search.anchor == kNoBagAnchor) return AddItemsResult::kNoBagAnchor;
  bool countReadFailed = false;
  std::int32_t records = CountBagRecords(editor, search.anchor, &countReadFailed);
  std::int32_t length = FileLength(editor.saveFile);
  if (countReadFailed || length < 0) return AddItemsResult::kReadFailed;
  // The last record's own ending zero is the byte after the bag; without it the delete
  // would run past the end of the file.
  std::int64_t removed = std::int64_t{records} * kBagRecordSize;
  if (length <= search.anchor + removed) return AddItemsResult::kBagCut;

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
  EditGuard guard = BeginEdit(editor, "items", result);
  if (guard == EditGuard::kRefused) return AddItemsResult::kJournalFailed;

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
      return AddItemsResult::kDone;
    case SpliceResult::kFailedRestored:
      return AddItemsResult::kWriteFailed;
    case SpliceResult::kFailedChanged:
      break;
  }
  return AddItemsResult::kWriteFailedFileChanged;
}

void CloseSave(SaveEditor& editor) {
  ReleaseEditLock(editor);
  if (editor.state != SaveState::kOpen) return;
  FileClose(editor.saveFile);
  editor.saveFile = 0;
  editor.state = SaveState::kClosed;
}
