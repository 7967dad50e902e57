// The editor's state and the open save's fields and bag, read and written in place.
#include "editor/save_file.h"

#include <cstring>
#include <memory>
#include <string>

#include "base/byte_reader.h"
#include "base/memory.h"
#include "commands/conversions.h"
#include "commands/file_commands.h"
#include "commands/file_registry.h"
#include "commands/values.h"
#include "editor/system_file.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define JICHUAN_SEARCH_SSE2 1
#define JICHUAN_SEARCH_SSE2_BY_DEFAULT 1
#define JICHUAN_SSE2_FUNCTION
#elif defined(__GNUC__) && defined(__i386__)
// The i686 build assumes no SSE2 and searches byte by byte; the vectors are built all the
// same, so that a test at 32 bits can hold the two to the same answers.
#include <emmintrin.h>
#define JICHUAN_SEARCH_SSE2 1
#define JICHUAN_SEARCH_SSE2_BY_DEFAULT 0
#define JICHUAN_SSE2_FUNCTION __attribute__((target("sse2")))
#else
#define JICHUAN_SEARCH_SSE2 0
#define JICHUAN_SEARCH_SSE2_BY_DEFAULT 0
#endif

namespace {

// The count reads the file in blocks of this size.
constexpr std::int32_t kReadBlockSize = 1 << 20;
constexpr std::int32_t kRecordsPerBlock = kReadBlockSize / kBagRecordSize;

// 05 00 00 00 "None": a string of length 5 whose terminator is not compared.
constexpr std::uint8_t kEndOfListMarker[] = {0x05, 0x00, 0x00, 0x00, 0x4E, 0x6F, 0x6E, 0x65};
constexpr std::int32_t kMarkerSize = static_cast<std::int32_t>(sizeof kEndOfListMarker);
constexpr std::uint32_t kNoneText = 0x656E6F4E;
constexpr int kMarkersBeforeBag = 4;

// The anchor search's pieces (kBagSearchPieceSize) are small enough to be still in the
// processor's cache when they are scanned, and large enough that the reads cost little.
// Room in front of a piece for the bytes kept from the one before; also its alignment.
constexpr std::size_t kSearchCarryRoom = 64;
// What is kept of a piece: too few bytes to hold a marker.
constexpr std::size_t kSearchKept = kMarkerSize - 1;

bool SeekTo(int file, std::int64_t position) {
  return position >= 0 && position <= INT32_MAX && FileSeek(file, static_cast<std::int32_t>(position));
}

// Up to count bytes at the position; null when the seek fails or nothing is there.
ByteSetHolder ReadAt(int file, std::int64_t position, std::int32_t count) {
  if (!SeekTo(file, position)) return nullptr;
  return ByteSetHolder(FileReadBytes(file, count));
}

ByteReader ReaderOf(const ByteSetHolder& bytes) { return ByteReader(ByteSetBytes(bytes.get()), ByteSetLength(bytes.get())); }

std::uint32_t FieldOffset(const SaveEditor& editor, const char* offsetText) {
  std::string text = offsetText != nullptr ? offsetText : "";
  if (text.compare(0, 2, "0x") != 0) text.insert(0, "0x");
  return static_cast<std::uint32_t>(editor.hexTextReader(text.c_str()));
}

// Word i of a program table, 0 where the table is missing or shorter.
std::uint32_t TableWord(const void* table, std::uint64_t index) {
  if (table == nullptr || ArrayDimensionCount(table) != 1 || index >= ArrayElementCount(table)) return 0;
  std::uint32_t word;
  std::memcpy(&word, ArrayElements(table) + static_cast<std::size_t>(index) * sizeof word, sizeof word);
  return word;
}

void PutWordBytes(std::uint8_t* bytes, std::uint32_t word) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

// The first position from `at` on where a marker may start: its first and fifth bytes
// are there (the pair is rare in a save); size when there is none.
std::size_t NextMarkerCandidateByBytes(const std::uint8_t* bytes, std::size_t size, std::size_t at) {
  // The library's search for the rare first byte.
  for (; at + kMarkerSize <= size; ++at) {
    const void* hit = std::memchr(bytes + at, kEndOfListMarker[0], size - kMarkerSize + 1 - at);
    if (hit == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - bytes);
    if (bytes[at + 4] == kEndOfListMarker[4]) return at;
  }
  return size;
}

#if JICHUAN_SEARCH_SSE2
// The lanes of 16 bytes from `from` where a marker's first and fifth bytes are in place;
// reads 4 bytes past them.
JICHUAN_SSE2_FUNCTION inline __m128i MarkerPairs(const std::uint8_t* bytes, std::size_t from) {
  const __m128i first = _mm_set1_epi8(static_cast<char>(kEndOfListMarker[0]));
  const __m128i fifth = _mm_set1_epi8(static_cast<char>(kEndOfListMarker[4]));
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from + 4));
  return _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, fifth));
}

JICHUAN_SSE2_FUNCTION std::size_t NextMarkerCandidateByVectors(const std::uint8_t* bytes, std::size_t size,
                                                               std::size_t at) {
  // Four vectors at a time; 4 more bytes are read past each vector for the fifth byte.
  for (; at + 64 + 4 <= size; at += 64) {
    __m128i any = _mm_or_si128(_mm_or_si128(MarkerPairs(bytes, at), MarkerPairs(bytes, at + 16)),
                               _mm_or_si128(MarkerPairs(bytes, at + 32), MarkerPairs(bytes, at + 48)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; at + 16 + 4 <= size; at += 16) {
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(MarkerPairs(bytes, at)));
    if (mask == 0) continue;
    while ((mask & 1u) == 0) {
      mask >>= 1;
      ++at;
    }
    return at;
  }
  // The rest, too short for a vector.
  return NextMarkerCandidateByBytes(bytes, size, at);
}
#endif

bool IsEndOfListMarker(const std::uint8_t* bytes, std::size_t available) {
  ByteReader reader(bytes, available);
  bool marker = reader.ReadInt32() == 5 && reader.ReadUint32() == kNoneText;
  return marker && !reader.Failed();
}

}  // namespace

bool FlushSave(const SaveEditor& editor) {
  return !editor.safeguards.flush || CurrentFileSystem().flush(RegisteredFileHandle(editor.saveFile));
}

std::string BackupFolderOf(const SaveEditor& editor) { return BackupFolderOf(editor.backupFolder, editor.pathEncoding); }

bool KeysOf(const SaveEditor& editor, const char* path, SaveKeys* keys) {
  // Looking for a journal or a kept copy makes no folder; the open makes it before any write.
  keys->folder = BackupFolderOf(editor);
  keys->name = BackupName(path, editor.pathEncoding);
  return !keys->folder.empty() && !keys->name.empty() && !IsReservedBackupName(keys->name);
}

namespace {

// The five fields' bytes as far as a file of `length` bytes holds them, each ended by its
// count; false when a read gives fewer.
bool ReadFieldBytes(const SaveEditor& editor, std::int64_t length, std::string* bytes) {
  bytes->clear();
  bool whole = true;
  for (const SaveField& field : kSaveFields) {
    std::int64_t offset = FieldOffset(editor, field.offsetText);
    std::int64_t expected = length - offset < kSaveFieldWidth ? length - offset : kSaveFieldWidth;
    if (expected <= 0) {
      *bytes += '\0';
      continue;
    }
    ByteSetHolder read = ReadAt(editor.saveFile, offset, static_cast<std::int32_t>(expected));
    std::size_t count = read ? ByteSetLength(read.get()) : 0;
    whole = whole && count == static_cast<std::size_t>(expected);
    if (count > 0) bytes->append(reinterpret_cast<const char*>(ByteSetBytes(read.get())), count);
    *bytes += static_cast<char>(count);
  }
  FileSeekStart(editor.saveFile);
  return whole;
}

SaveSnapshot SnapshotOf(const SaveEditor& editor, const std::string& hash) {
  const FileSystem& system = CurrentFileSystem();
  FileHandle handle = RegisteredFileHandle(editor.saveFile);
  SaveSnapshot snapshot;
  if (handle == kNoFileHandle || !system.length(handle, &snapshot.length)) return snapshot;
  snapshot.timed = system.lastWrite != nullptr && system.lastWrite(handle, &snapshot.lastWrite);
  snapshot.identified = system.identify != nullptr && system.identify(editor.savePath.c_str(), &snapshot.identity);
  if (!ReadFieldBytes(editor, snapshot.length, &snapshot.fieldBytes)) return snapshot;
  snapshot.hash = hash;
  if (snapshot.hash.empty()) {
    snapshot.hash = HashOfOpenFile(handle);
    FileSeekStart(editor.saveFile);
  }
  snapshot.taken = !snapshot.hash.empty();
  return snapshot;
}

}  // namespace

bool TakeSnapshot(SaveEditor& editor, const std::string& hash) {
  editor.opened = SnapshotOf(editor, hash);
  return editor.opened.taken;
}

SaveOnDisk CompareWithOpenedSave(const SaveEditor& editor) {
  const SaveSnapshot& opened = editor.opened;
  if (!editor.safeguards.unchangedCheck || !opened.taken) return SaveOnDisk::kAsOpened;
  const FileSystem& system = CurrentFileSystem();
  FileHandle handle = RegisteredFileHandle(editor.saveFile);
  std::int64_t length = -1;
  if (handle == kNoFileHandle || !system.length(handle, &length)) return SaveOnDisk::kUnreadable;
  if (length != opened.length) return SaveOnDisk::kChanged;
  // Another file put in its place (the open handle still reads the old one).
  FileIdentity identity{};
  if (opened.identified) {
    if (!system.identify(editor.savePath.c_str(), &identity)) {
      return LastFileError() == FileErrorKind::kNotFound ? SaveOnDisk::kChanged : SaveOnDisk::kUnreadable;
    }
    if (identity.volume != opened.identity.volume || identity.index != opened.identity.index) return SaveOnDisk::kChanged;
  }
  std::string fieldBytes;
  if (!ReadFieldBytes(editor, length, &fieldBytes)) return SaveOnDisk::kUnreadable;
  if (fieldBytes != opened.fieldBytes) return SaveOnDisk::kChanged;
  // The rest costs a read of the file: cheap beside the edit's own flush, and a same-length
  // copy over the save shows nowhere else when its time was kept.
  std::string hash = HashOfOpenFile(handle);
  FileSeekStart(editor.saveFile);
  if (hash.empty()) return SaveOnDisk::kUnreadable;
  return hash != opened.hash ? SaveOnDisk::kChanged : SaveOnDisk::kAsOpened;
}

bool SaveChangedSinceOpen(const SaveEditor& editor) { return CompareWithOpenedSave(editor) != SaveOnDisk::kAsOpened; }

bool IsSaveOpen(const SaveEditor& editor) {
  return editor.state == SaveState::kOpen && CheckFileNumber(editor.saveFile) == kDiskFileKind;
}

void AllocateItemTables(SaveEditor& editor) {
  FreeItemTables(editor);
  editor.bagRecordPrefix = NewArray(kBagRecordPrefixWordCount, sizeof(std::uint32_t));
  editor.itemCatalogue = NewArray(kItemCatalogueWordCount, sizeof(std::uint32_t));
}

void FillItemTables(SaveEditor& editor) {
  struct Table {
    void* array;
    const std::uint32_t* words;
    std::uint64_t count;
  };
  const Table tables[] = {{editor.bagRecordPrefix, kBagRecordPrefixWords, kBagRecordPrefixWordCount},
                          {editor.itemCatalogue, kItemCatalogueWords, kItemCatalogueWordCount}};
  for (const Table& table : tables) {
    if (table.array == nullptr || ArrayElementCount(table.array) < table.count) continue;
    // The program's own array: the frame hands out its elements read-only, the program writes them.
    std::memcpy(const_cast<unsigned char*>(ArrayElements(table.array)), table.words,
                static_cast<std::size_t>(table.count) * sizeof(std::uint32_t));
  }
}

void FreeItemTables(SaveEditor& editor) {
  FreeMemory(editor.bagRecordPrefix);
  FreeMemory(editor.itemCatalogue);
  editor.bagRecordPrefix = nullptr;
  editor.itemCatalogue = nullptr;
}

std::string ReadSaveField(const SaveEditor& editor, const char* offsetText, int width) {
  if (!IsSaveOpen(editor) || width <= 0) return "0";
  ByteSetHolder bytes = ReadAt(editor.saveFile, FieldOffset(editor, offsetText), width);
  // Little-endian; bytes beyond the fourth fall off the 32-bit value as the hexadecimal
  // reader's wrap drops their digits.
  ByteReader reader = ReaderOf(bytes);
  std::uint32_t value = 0;
  for (int i = 0; reader.Remaining() > 0; ++i) {
    std::uint32_t byte = reader.ReadUint8();
    if (i < 4) value |= byte << (8 * i);
  }
  return std::to_string(static_cast<std::int32_t>(value));
}

FieldWrite WriteSaveField(SaveEditor& editor, const char* offsetText, int width, const char* valueText) {
  if (!IsSaveOpen(editor)) return FieldWrite::kNoSave;
  if (valueText == nullptr || *valueText == '\0') return FieldWrite::kEmptyText;
  if (width < 1 || width > 4) return FieldWrite::kFailed;
  std::int64_t offset = FieldOffset(editor, offsetText);
  std::int32_t length = FileLength(editor.saveFile);
  if (length < 0) return FieldWrite::kFailed;
  // Writing past the end would grow the file and leave the field's other bytes missing.
  if (offset + width > length) return FieldWrite::kOutsideFile;
  std::uint32_t value = static_cast<std::uint32_t>(ToInteger(valueText));
  std::uint8_t bytes[4];
  PutWordBytes(bytes, value);
  ByteSetHolder byteSet(NewByteSet(bytes, static_cast<std::size_t>(width)));
  bool written = SeekTo(editor.saveFile, offset) && FileWriteBytes(editor.saveFile, byteSet.get());
  return written ? FieldWrite::kWritten : FieldWrite::kFailed;
}

namespace {

using MarkerCandidateFinder = std::size_t (*)(const std::uint8_t* bytes, std::size_t size, std::size_t at);

// The search reads the file front to back into one buffer. The last bytes of each piece,
// too few to hold a marker, are kept in front of the next, so a marker across two reads
// is seen once, whole.
template <MarkerCandidateFinder NextMarkerCandidate>
BagAnchorSearch SearchBagAnchorWith(const SaveEditor& editor) {
  if (!IsSaveOpen(editor)) return {kNoBagAnchor, false};
  std::int64_t length = FileLength(editor.saveFile);
  if (length < 0 || !SeekTo(editor.saveFile, 0)) return {kNoBagAnchor, false};
  ByteSetHolder buffer(TryNewUninitialisedByteSet(kBagSearchPieceSize + 2 * kSearchCarryRoom));
  if (buffer == nullptr) return {kNoBagAnchor, false};
  // The piece starts aligned, which the system's copy into it prefers.
  std::uint8_t* piece = ByteSetBytes(buffer.get()) + kSearchCarryRoom;
  piece += (kSearchCarryRoom - reinterpret_cast<std::uintptr_t>(piece) % kSearchCarryRoom) % kSearchCarryRoom;
  std::size_t carried = 0;
  int markers = 0;
  for (std::int64_t position = 0; position < length;) {
    std::int32_t wanted = static_cast<std::int32_t>(length - position < kBagSearchPieceSize ? length - position : kBagSearchPieceSize);
    if (FileReadInto(editor.saveFile, piece, wanted) != wanted) return {kNoBagAnchor, false};
    const std::uint8_t* bytes = piece - carried;
    const std::size_t size = carried + static_cast<std::size_t>(wanted);
    for (std::size_t at = 0; (at = NextMarkerCandidate(bytes, size, at)) + kMarkerSize <= size; ++at) {
      if (IsEndOfListMarker(bytes + at, size - at) && ++markers == kMarkersBeforeBag) {
        std::int64_t end = position - static_cast<std::int64_t>(carried) + static_cast<std::int64_t>(at) + kMarkerSize;
        return {static_cast<std::int32_t>(end), true};
      }
    }
    std::size_t kept = size < kSearchKept ? size : kSearchKept;
    std::memmove(piece - kept, bytes + size - kept, kept);
    carried = kept;
    position += wanted;
  }
  return {kNoBagAnchor, true};
}

}  // namespace

bool HasVectorMarkerFilter() {
#if JICHUAN_SEARCH_SSE2_BY_DEFAULT
  return true;
#elif JICHUAN_SEARCH_SSE2
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

BagAnchorSearch SearchBagAnchor(const SaveEditor& editor, MarkerFilter filter) {
#if JICHUAN_SEARCH_SSE2
  if ((filter == MarkerFilter::kVectors && HasVectorMarkerFilter()) ||
      (filter == MarkerFilter::kBuilt && JICHUAN_SEARCH_SSE2_BY_DEFAULT)) {
    return SearchBagAnchorWith<NextMarkerCandidateByVectors>(editor);
  }
#endif
  return SearchBagAnchorWith<NextMarkerCandidateByBytes>(editor);
}

std::int32_t FindBagAnchor(const SaveEditor& editor) { return SearchBagAnchor(editor).anchor; }

std::int32_t CountBagRecords(const SaveEditor& editor, std::int32_t anchor, bool* readFailed) {
  if (readFailed != nullptr) *readFailed = false;
  if (!IsSaveOpen(editor) || anchor < 0) return 0;
  std::int64_t length = FileLength(editor.saveFile);
  std::int32_t count = 0;
  for (std::int64_t position = anchor;; position += std::int64_t{kRecordsPerBlock} * kBagRecordSize) {
    ByteSetHolder block = ReadAt(editor.saveFile, position, kRecordsPerBlock * kBagRecordSize);
    std::int64_t expected = length - position < kRecordsPerBlock * kBagRecordSize ? length - position
                                                                                   : kRecordsPerBlock * kBagRecordSize;
    if (readFailed != nullptr && (length < 0 || static_cast<std::int64_t>(ByteSetLength(block.get())) < expected)) {
      *readFailed = true;
    }
    ByteReader reader = ReaderOf(block);
    for (int stride = 0; stride < kRecordsPerBlock; ++stride) {
      if (reader.ReadInt32() != kBagRecordMark) return count;
      ++count;
      reader.Skip(kBagRecordSize - 4);
    }
  }
}

BagRecord MakeBagRecord(const SaveEditor& editor, int row) {
  BagRecord inserted = MakeInsertedRecord(editor, row);
  // The record starts one byte into what is inserted; the zero after the insertion ends its id.
  BagRecord record{};
  std::memcpy(record.data(), inserted.data() + 1, kBagRecordSize - 1);
  record[kBagRecordSize - 1] = 0;
  return record;
}

BagRecord MakeInsertedRecord(const SaveEditor& editor, int row) {
  BagRecord bytes{};
  std::uint8_t* at = bytes.data();
  for (int i = 0; i < kBagRecordPrefixWordCount; ++i, at += 4) PutWordBytes(at, TableWord(editor.bagRecordPrefix, i));
  at += 2;  // 00 00: the high half of the value size 13
  PutWordBytes(at, static_cast<std::uint32_t>(row));
  PutWordBytes(at + 4, 9);
  at += 8;
  for (int i = 0; i < 2; ++i, at += 4) {
    std::uint64_t word = row >= 0 && row < kItemCount ? static_cast<std::uint64_t>(2 * row + i) : kItemCatalogueWordCount;
    PutWordBytes(at, TableWord(editor.itemCatalogue, word));
  }
  return bytes;
}

BagRecordView ReadBagRecord(const SaveEditor& editor, std::int32_t anchor, std::int32_t record) {
  BagRecordView view{false, 0, std::string()};
  if (!IsSaveOpen(editor) || anchor < 0 || record < 0) return view;
  ByteSetHolder bytes = ReadAt(editor.saveFile, anchor + 1 + std::int64_t{kBagRecordSize} * record, kBagRecordSize);
  ByteReader reader = ReaderOf(bytes);
  reader.Skip(33);
  view.index = reader.ReadInt32();
  view.hasIndex = !reader.Failed();
  reader.Skip(4);
  std::size_t idLength = reader.Remaining() < 8 ? reader.Remaining() : 8;
  ByteSpan id = reader.ReadBytes(idLength);
  const char* idBytes = reinterpret_cast<const char*>(id.data);
  for (std::size_t i = 0; i < id.size && idBytes[i] != '\0'; ++i) view.id.push_back(idBytes[i]);
  return view;
}

int CatalogueRowOf(const std::string& id) {
  for (int row = 0; row < kItemCount; ++row) {
    std::string known;
    for (int word = 0; word < 2; ++word)
      for (int i = 0; i < 4; ++i) known += static_cast<char>(kItemCatalogueWords[2 * row + word] >> (8 * i));
    if (id == known) return row;
  }
  return -1;
}

bool BagRunsPastTheEnd(std::int32_t anchor, std::int32_t records, std::int64_t length) {
  // The last record's own ending zero is the byte after the bag.
  return length <= anchor + std::int64_t{records} * kBagRecordSize;
}

bool BagIsCut(const SaveEditor& editor) {
  const std::int32_t anchor = FindBagAnchor(editor);
  if (anchor == kNoBagAnchor) return false;
  return BagRunsPastTheEnd(anchor, CountBagRecords(editor, anchor), FileLength(editor.saveFile));
}

std::vector<int> BagRows(const SaveEditor& editor) {
  std::vector<int> rows;
  const std::int32_t anchor = FindBagAnchor(editor);
  if (anchor == kNoBagAnchor) return rows;
  const std::int32_t count = CountBagRecords(editor, anchor);
  for (std::int32_t record = 0; record < count; ++record) rows.push_back(CatalogueRowOf(ReadBagRecord(editor, anchor, record).id));
  return rows;
}
