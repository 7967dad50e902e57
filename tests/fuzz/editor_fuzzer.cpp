// libFuzzer target for the save editor. The input is four bytes of choices and then the
// save: the rows to add and a text for each field. The save lives in memory behind a file
// system that stops the process on any read or write outside the file; the editor loads
// the fields, replaces the bag and stores the fields, and each result is checked against
// the layout read straight from the bytes. A save without a bag anchor must come through
// byte for byte unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "commands/file_registry.h"
#include "commands/file_system.h"
#include "editor/save_editor.h"
#include "tests/editor/save_model.h"

namespace {

const char kSaveName[] = "save.bin";
const char kBackupFolder[] = "backup/";
const char kBackupPath[] = "backup/save.bin";

// Files by name, and open handles each with its file and position. Every read and write
// must stay inside its file; nothing may be written outside the save and the backup
// folder.
struct OpenHandle {
  std::string name;
  std::int64_t position = 0;
};
struct MemoryDisk {
  std::map<std::string, std::string> files;
  std::map<FileHandle, OpenHandle> handles;
  FileHandle nextHandle = 1;
};
MemoryDisk disk;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "editor fuzzer: %s\n", what);
  std::abort();
}

void Check(bool condition, const char* what) {
  if (!condition) Fault(what);
}

bool IsBackupFolderName(const std::string& name) { return name.compare(0, std::strlen(kBackupFolder), kBackupFolder) == 0; }

OpenHandle& HandleOf(FileHandle file) {
  auto found = disk.handles.find(file);
  Check(found != disk.handles.end(), "an unknown handle");
  return found->second;
}

std::string& FileOf(FileHandle file) { return disk.files[HandleOf(file).name]; }

FileHandle Open(const char* name, int mode, int) {
  std::string path = name;
  bool creates = mode >= 4;
  if (disk.files.count(path) == 0) {
    if (!creates) return kNoFileHandle;
    Check(IsBackupFolderName(path), "a file made outside the backup folder");
    disk.files[path];
  }
  if (mode == 4) disk.files[path].clear();
  disk.handles[disk.nextHandle] = OpenHandle{path, 0};
  return disk.nextHandle++;
}

bool Read(FileHandle file, void* buffer, std::size_t count, std::size_t* bytesRead) {
  OpenHandle& handle = HandleOf(file);
  const std::string& bytes = disk.files[handle.name];
  Check(handle.position >= 0 && handle.position <= static_cast<std::int64_t>(bytes.size()), "read outside the file");
  std::size_t available = bytes.size() - static_cast<std::size_t>(handle.position);
  *bytesRead = count < available ? count : available;
  std::memcpy(buffer, bytes.data() + handle.position, *bytesRead);
  handle.position += static_cast<std::int64_t>(*bytesRead);
  return true;
}

bool Write(FileHandle file, const void* buffer, std::size_t count) {
  OpenHandle& handle = HandleOf(file);
  std::string& bytes = disk.files[handle.name];
  // Writing at the end grows the file; anywhere beyond it would leave a hole.
  Check(handle.position >= 0 && handle.position <= static_cast<std::int64_t>(bytes.size()), "write outside the file");
  auto at = static_cast<std::size_t>(handle.position);
  if (at + count > bytes.size()) bytes.resize(at + count);
  std::memcpy(&bytes[at], buffer, count);
  handle.position += static_cast<std::int64_t>(count);
  return true;
}

bool Seek(FileHandle file, std::int64_t offset, SeekOrigin origin, std::int64_t* position) {
  OpenHandle& handle = HandleOf(file);
  std::int64_t base = origin == kSeekFromStart ? 0 : origin == kSeekFromCurrent ? handle.position
                                                                               : static_cast<std::int64_t>(FileOf(file).size());
  if (base + offset < 0) return false;
  handle.position = base + offset;
  if (position != nullptr) *position = handle.position;
  return true;
}

bool Length(FileHandle file, std::int64_t* length) {
  *length = static_cast<std::int64_t>(FileOf(file).size());
  return true;
}

bool SetLength(FileHandle file, std::int64_t length) {
  std::string& bytes = FileOf(file);
  Check(length >= 0, "bad new length");
  Check(length <= static_cast<std::int64_t>(bytes.size()), "a new length that grows the file");
  bytes.resize(static_cast<std::size_t>(length));
  HandleOf(file).position = length;
  return true;
}

bool Flush(FileHandle) { return true; }
void Close(FileHandle file) { disk.handles.erase(file); }
bool CreateDirectory(const char*) { return true; }

bool Copy(const char* source, const char* destination) {
  Check(IsBackupFolderName(destination), "a copy outside the backup folder");
  if (disk.files.count(source) == 0) return false;
  disk.files[destination] = disk.files[source];
  return true;
}

bool Rename(const char* from, const char* to) {
  Check(IsBackupFolderName(from) && IsBackupFolderName(to), "a rename outside the backup folder");
  if (disk.files.count(from) == 0) return false;
  disk.files[to] = disk.files[from];
  disk.files.erase(from);
  return true;
}

bool Remove(const char* path) {
  Check(IsBackupFolderName(path), "a removal outside the backup folder");
  return disk.files.erase(path) == 1;
}

bool MakeOrdinary(const char* path) { return disk.files.count(path) == 1; }

bool ListFolder(const char* folder, FolderEntryVisitor each, void* context) {
  std::string prefix = std::string(folder) + "/";
  for (const auto& file : disk.files) {
    if (file.first.compare(0, prefix.size(), prefix) != 0) continue;
    if (file.first.find('/', prefix.size()) != std::string::npos) continue;
    each(context, file.first.c_str() + prefix.size(), static_cast<std::int64_t>(file.second.size()), 0);
  }
  return true;
}

void StartFlush(FileHandle, std::int64_t, std::int64_t) {}

const FileSystem kMemoryFileSystem = {Open,  Read,  Write, Seek,   Length, SetLength,    Flush,
                                      Close, CreateDirectory, Copy, Rename, Remove, MakeOrdinary, ListFolder,
                                      StartFlush, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Field texts to store, with the value each stores (when it stores one).
struct StoredText {
  const char* text;
  bool stores;
  std::int32_t value;
};
const StoredText kTexts[8] = {
    {"", false, 0},
    {"0", true, 0},
    {"-1", true, -1},
    {"\xC8\xCB\xCE\xEF\xCE\xB4\xB3\xF6\xB3\xA1", false, 0},  // 人物未出场
    {"4294967296", true, 0},
    {"\xA3\xB1\xA3\xB2", true, 12},  // １２
    {"abc", true, 0},
    {" 99x", true, 99},
};
const std::uint32_t kOffsets[kSaveFieldCount] = {0xA2, 0x150, 0x2D0, 0x453, 0x5D5};

// The field's text as the layout describes it: the little-endian value of the bytes there.
std::string ExpectedText(const std::string& save, int field) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4 && kOffsets[field] + i < save.size(); ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(save[kOffsets[field] + i])) << (8 * i);
  }
  auto number = static_cast<std::int32_t>(value);
  if (kSaveFields[field].hasRangeRule && (number < 0 || number > 99)) return kNotJoinedText;
  return std::to_string(number);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  UseFileSystem(&kMemoryFileSystem);
  std::array<bool, kItemCount> selected{};
  for (int row = 0; row < kItemCount; ++row) selected[row] = ((data[0] | data[1] << 8) >> row & 1) != 0;
  const unsigned textChoices = data[2] | data[3] << 8;
  const std::string original(reinterpret_cast<const char*>(data + 4), size - 4);
  disk = MemoryDisk();
  disk.files[kSaveName] = original;
  const std::string& save = disk.files[kSaveName];

  SaveEditor editor;
  AllocateItemTables(editor);
  FillItemTables(editor);
  editor.backupFolder = kBackupFolder;
  editor.pathEncoding = PathEncoding::kUtf8;
  OpenSaveResult opened = OpenSave(editor, kSaveName);
  Check(opened.opened && opened.backupMade && disk.files[kBackupPath] == original, "open or backup");

  std::array<LoadedField, kSaveFieldCount> fields = LoadFields(editor);
  for (int i = 0; i < kSaveFieldCount; ++i) {
    Check(fields[i].text == ExpectedText(original, i), "a loaded field");
    Check(fields[i].notJoined == (fields[i].text == kNotJoinedText), "a not-joined flag");
  }

  AddItemsResult added = AddItems(editor, selected);
  std::string expected = ModelAddItems(original, selected);
  if (ModelAnchor(original) < 0) {
    Check(added == AddItemsResult::kNoBagAnchor && save == original, "a save without a bag changed");
  } else if (ModelBagIsCut(original)) {
    Check(added == AddItemsResult::kBagCut && save == original, "a cut bag changed");
  } else {
    Check(added == AddItemsResult::kDone && save == expected, "the bag replaced");
  }

  // A store is every field or none: one field to write beyond the end keeps the save as it is.
  std::array<const char*, kSaveFieldCount> texts;
  std::string storedBytes = expected;
  bool outside = false;
  for (int i = 0; i < kSaveFieldCount; ++i) {
    const StoredText& text = kTexts[textChoices >> (3 * i) & 7];
    texts[i] = text.text;
    if (!text.stores) continue;
    if (kOffsets[i] + 4 > expected.size()) {
      outside = true;
      continue;
    }
    for (int b = 0; b < 4; ++b) storedBytes[kOffsets[i] + b] = static_cast<char>(static_cast<std::uint32_t>(text.value) >> (8 * b));
  }
  if (!outside) expected = storedBytes;
  SaveFieldsResult stored = SaveFields(editor, texts);
  Check(stored.saveWasOpen && save == expected, "the fields stored");
  Check(AddItems(editor, selected) == AddItemsResult::kNoSave && save == expected, "a closed save changed");

  FreeItemTables(editor);
  CloseAllRegisteredFiles();
  UseFileSystem(nullptr);
  return 0;
}
