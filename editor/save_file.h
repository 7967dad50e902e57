#pragma once
// The save editor's state: the one save file the user works on, the program's two global
// tables, where the save's copies go and what guards an edit; and the reads and writes of
// the layout's fields and bag in the open save. It reaches the file only through the file
// commands. Texts are GBK byte strings.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/file_system.h"
#include "editor/backup_folder.h"
#include "editor/history.h"
#include "editor/save_layout.h"

enum class SaveState { kNone, kOpen, kClosed };

// What guards an edit: a journal written and flushed before its first write and removed
// after it, the save flushed after it, and what was written read back and compared. All on
// in the program; a benchmark turns them off to measure what they cost.
struct SaveSafeguards {
  bool journal = true;
  bool flush = true;
  bool readBack = true;
  // Before an edit, the save is checked to be what was opened.
  bool unchangedCheck = true;
};

// The save as it was opened (or as the command line read it), for telling whether another
// program changed it before an edit.
struct SaveSnapshot {
  bool taken = false;
  std::int64_t length = -1;
  bool timed = false;
  std::int64_t lastWrite = 0;
  bool identified = false;
  FileIdentity identity{};
  std::string hash;        // of the whole file
  std::string fieldBytes;  // the five fields' bytes, as far as the file holds them
};

struct SaveEditor {
  SaveState state = SaveState::kNone;
  int saveFile = 0;  // the command library's file number while open
  // The program's global tables in the command library's array layout (8 and 28 words),
  // allocated zero-filled at start, filled when the item window is created.
  void* bagRecordPrefix = nullptr;
  void* itemCatalogue = nullptr;
  std::string backupFolder = kDefaultBackupFolder;
  PathEncoding pathEncoding = PlatformPathEncoding();
  HexTextReader hexTextReader = ParseHexText;
  ClockReader clock = SystemClock;
  SaveSafeguards safeguards;
  // Of the save open now: the path it was opened by, and the copy made from its own bytes
  // at this open (empty when none was made), with that copy's length and hash.
  std::string savePath;
  std::string backupPath;
  std::int64_t backupLength = -1;
  std::string backupHash;
  // The save was written since its backup was made: the next edit backs it up first, so
  // that a failed edit is put back to these bytes and no version stored is lost.
  bool writtenSinceBackup = false;
  // The seam's handle that holds the save's edit lock, or -1.
  std::intptr_t editLock = -1;
  SaveSnapshot opened;
};

// Takes the open save's snapshot; `hash` is its whole hash when already known (the open's
// copy streams it), else the file is read for it. False when the file cannot be read.
bool TakeSnapshot(SaveEditor& editor, const std::string& hash = std::string());
// Whether the save on disk is no longer what the snapshot holds: another file under its
// path, another length, other field bytes, or other bytes anywhere. A last-write time that
// moved with the same bytes (a file touched) is no change. A check that cannot read the
// file counts as a change. Without a snapshot, or with the check off, nothing is known
// and false is answered.
bool SaveChangedSinceOpen(const SaveEditor& editor);
// The same, telling a change from a check that could not read the file: a failed read is
// no proof that another program wrote the save.
enum class SaveOnDisk { kAsOpened, kChanged, kUnreadable };
SaveOnDisk CompareWithOpenedSave(const SaveEditor& editor);

// Open, and the file number still registered: a number closed behind the editor's back
// counts as no save open.
bool IsSaveOpen(const SaveEditor& editor);

// The global tables: allocated zero-filled at start, filled with their constants, freed at exit.
void AllocateItemTables(SaveEditor& editor);
void FillItemTables(SaveEditor& editor);
void FreeItemTables(SaveEditor& editor);

// Flushes the open save when the safeguards ask for it.
bool FlushSave(const SaveEditor& editor);

// The editor's backup folder with a separator at its end; empty when none is set.
std::string BackupFolderOf(const SaveEditor& editor);
// Where the copies of the save at a path live: the backup folder and the backup name.
struct SaveKeys {
  std::string folder;  // with its separator
  std::string name;
};
// False when the save can have no copy: no backup folder is set, or no usable backup name.
bool KeysOf(const SaveEditor& editor, const char* path, SaveKeys* keys);

// --- the layout's fields and bag in the open save -------------------------------------

// The field as signed decimal text: the little-endian value of the bytes that exist at
// the offset (up to `width`); "0" when no save is open or no byte could be read.
std::string ReadSaveField(const SaveEditor& editor, const char* offsetText, int width);

enum class FieldWrite {
  kWritten,
  kNoSave,       // nothing written
  kEmptyText,    // an empty text leaves the field as it is
  kNotJoined,    // "人物未出场" holds no number: the field keeps its bytes (SaveFields only)
  kOutsideFile,  // the field does not lie wholly inside the file: nothing written
  kFailed,       // the system refused the write, or the width is not 1 to 4
  kRefused,      // the text is no whole number in the field's range: nothing written (SaveFields only)
  kNotWritten,   // another field, or the save itself, refused the store: nothing written (SaveFields only)
};
// Writes the text's integer (ToInteger: full-width digits fold, wraps modulo 2^32) as
// `width` little-endian bytes at the offset, and nothing else: the file keeps its length.
FieldWrite WriteSaveField(SaveEditor& editor, const char* offsetText, int width, const char* valueText);

// The offset of the zero byte that ends the fourth end-of-list marker's "None", or
// kNoBagAnchor when the file holds fewer than four markers or no save is open.
std::int32_t FindBagAnchor(const SaveEditor& editor);
// The same, telling also whether the search could read the file to its end or to the
// anchor: a failed read is no proof that the file lacks a bag.
struct BagAnchorSearch {
  std::int32_t anchor;
  bool readWholeFile;
};
// How the search finds where a marker may start: the build's own way (SSE2 vectors where
// the build assumes them, as on x86_64; byte by byte elsewhere, as in the i686 build), or one
// of the two named, for the test that holds them to the same answers. The vectors are
// there only when HasVectorMarkerFilter(); otherwise asking for them searches byte by byte.
enum class MarkerFilter { kBuilt, kBytes, kVectors };
bool HasVectorMarkerFilter();
BagAnchorSearch SearchBagAnchor(const SaveEditor& editor, MarkerFilter filter = MarkerFilter::kBuilt);
// The search reads the file front to back in pieces of this many bytes.
constexpr std::int32_t kBagSearchPieceSize = 1 << 18;
// The records whose stride starts with 00 09 00 00, counted from the anchor until the first
// that does not.
// readFailed, when given, tells a count cut short by a failed read.
std::int32_t CountBagRecords(const SaveEditor& editor, std::int32_t anchor, bool* readFailed = nullptr);

// The 50 bytes of the record for a catalogue row, built from the global tables.
using BagRecord = std::array<std::uint8_t, kBagRecordSize>;
BagRecord MakeBagRecord(const SaveEditor& editor, int row);
// The 50 bytes inserted at the anchor for a row: the table's 32-byte prefix (whose leading
// zero ends the string before), 00 00, the row, 9, the id. They form the record starting
// one byte later, whose id the byte that stood at the anchor ends.
BagRecord MakeInsertedRecord(const SaveEditor& editor, int row);

// A record of the bag as the file holds it, for showing. Parts beyond the end of the file
// are missing.
struct BagRecordView {
  bool hasIndex;
  std::int32_t index;
  std::string id;  // the id's bytes up to its terminator or the end of the file
};
BagRecordView ReadBagRecord(const SaveEditor& editor, std::int32_t anchor, std::int32_t record);

// The catalogue row whose id the record names, or -1 when the catalogue does not know it.
int CatalogueRowOf(const std::string& id);
// The file ends inside the bag's last record, or before the zero that ends the bag: its
// records cannot be replaced.
bool BagRunsPastTheEnd(std::int32_t anchor, std::int32_t records, std::int64_t length);
bool BagIsCut(const SaveEditor& editor);
// What the bag of the open save holds, record by record: the catalogue row of each, -1 for
// a record the catalogue does not know. Empty with no save open or no bag.
std::vector<int> BagRows(const SaveEditor& editor);
