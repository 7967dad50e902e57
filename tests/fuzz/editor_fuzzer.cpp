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
#include <string>

#include "commands/file_registry.h"
#include "commands/file_system.h"
#include "editor/save_editor.h"
#include "tests/editor/save_model.h"

namespace {

constexpr FileHandle kSaveHandle = 1;
constexpr FileHandle kBackupHandle = 2;
const char kSaveName[] = "save.bin";
const char kBackupFolder[] = "backup/";
const char kBackupPath[] = "backup/save.bin";

struct MemoryDisk {
  std::string save;
  std::int64_t position = 0;
  std::string backup;
};
MemoryDisk disk;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "editor fuzzer: %s (position %lld, length %zu)\n", what, static_cast<long long>(disk.position),
               disk.save.size());
  std::abort();
}

void Check(bool condition, const char* what) {
  if (!condition) Fault(what);
}

FileHandle Open(const char* name, int, int) {
  if (std::strcmp(name, kSaveName) == 0) {
    disk.position = 0;
    return kSaveHandle;
  }
  return std::strcmp(name, kBackupPath) == 0 ? kBackupHandle : kNoFileHandle;
}

bool Read(FileHandle file, void* buffer, std::size_t count, std::size_t* bytesRead) {
  Check(file == kSaveHandle, "read of another file");
  Check(disk.position >= 0 && disk.position <= static_cast<std::int64_t>(disk.save.size()), "read outside the file");
  std::size_t available = disk.save.size() - static_cast<std::size_t>(disk.position);
  *bytesRead = count < available ? count : available;
  std::memcpy(buffer, disk.save.data() + disk.position, *bytesRead);
  disk.position += static_cast<std::int64_t>(*bytesRead);
  return true;
}

bool Write(FileHandle file, const void* buffer, std::size_t count) {
  Check(file == kSaveHandle, "write to another file");
  // Writing at the end grows the file; anywhere beyond it would leave a hole.
  Check(disk.position >= 0 && disk.position <= static_cast<std::int64_t>(disk.save.size()), "write outside the file");
  auto at = static_cast<std::size_t>(disk.position);
  if (at + count > disk.save.size()) disk.save.resize(at + count);
  std::memcpy(&disk.save[at], buffer, count);
  disk.position += static_cast<std::int64_t>(count);
  return true;
}

bool Seek(FileHandle file, std::int64_t offset, SeekOrigin origin, std::int64_t* position) {
  Check(file == kSaveHandle, "seek in another file");
  std::int64_t base = origin == kSeekFromStart ? 0 : origin == kSeekFromCurrent ? disk.position
                                                                               : static_cast<std::int64_t>(disk.save.size());
  if (base + offset < 0) return false;
  disk.position = base + offset;
  if (position != nullptr) *position = disk.position;
  return true;
}

bool Length(FileHandle file, std::int64_t* length) {
  Check(file == kSaveHandle, "length of another file");
  *length = static_cast<std::int64_t>(disk.save.size());
  return true;
}

bool SetLength(FileHandle file, std::int64_t length) {
  Check(file == kSaveHandle && length >= 0, "bad new length");
  Check(length <= static_cast<std::int64_t>(disk.save.size()), "a new length that grows the file");
  disk.save.resize(static_cast<std::size_t>(length));
  disk.position = length;
  return true;
}

bool Flush(FileHandle) { return true; }
void Close(FileHandle) {}
bool CreateDirectory(const char*) { return true; }

bool Copy(const char* source, const char* destination) {
  Check(std::strcmp(source, kSaveName) == 0 && std::strcmp(destination, kBackupPath) == 0, "a copy elsewhere");
  disk.backup = disk.save;
  return true;
}

const FileSystem kMemoryFileSystem = {
    Open, Read, Write, Seek, Length, SetLength, Flush, Close, CreateDirectory, Copy, nullptr};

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
  disk.save = original;

  SaveEditor editor;
  AllocateItemTables(editor);
  FillItemTables(editor);
  editor.backupFolder = kBackupFolder;
  editor.pathEncoding = PathEncoding::kUtf8;
  OpenSaveResult opened = OpenSave(editor, kSaveName);
  Check(opened.opened && opened.backupMade && disk.backup == original, "open or backup");

  std::array<LoadedField, kSaveFieldCount> fields = LoadFields(editor);
  for (int i = 0; i < kSaveFieldCount; ++i) {
    Check(fields[i].text == ExpectedText(original, i), "a loaded field");
    Check(fields[i].notJoined == (fields[i].text == kNotJoinedText), "a not-joined flag");
  }

  AddItemsResult added = AddItems(editor, selected);
  std::string expected = ModelAddItems(original, selected);
  if (ModelAnchor(original) < 0) {
    Check(added == AddItemsResult::kNoBagAnchor && disk.save == original, "a save without a bag changed");
  } else {
    Check(added == AddItemsResult::kDone && disk.save == expected, "the bag replaced");
  }

  std::array<const char*, kSaveFieldCount> texts;
  for (int i = 0; i < kSaveFieldCount; ++i) {
    const StoredText& text = kTexts[textChoices >> (3 * i) & 7];
    texts[i] = text.text;
    if (text.stores && kOffsets[i] + 4 <= expected.size()) {
      for (int b = 0; b < 4; ++b) expected[kOffsets[i] + b] = static_cast<char>(static_cast<std::uint32_t>(text.value) >> (8 * b));
    }
  }
  SaveFieldsResult stored = SaveFields(editor, texts);
  Check(stored.saveWasOpen && disk.save == expected, "the fields stored");
  Check(AddItems(editor, selected) == AddItemsResult::kNoSave && disk.save == expected, "a closed save changed");

  FreeItemTables(editor);
  CloseAllRegisteredFiles();
  UseFileSystem(nullptr);
  return 0;
}
