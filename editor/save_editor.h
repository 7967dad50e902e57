#pragma once
// The save editor: the one save file the user works on, the byte layout of the game's
// save (five fixed 32-bit fields and the bag of 50-byte item records after the fourth
// end-of-list marker) and the operations the window's handlers run on it. It takes and
// returns texts, rows and flags, so it can be driven without a window, and it reaches the
// file only through the file commands. Texts are GBK byte strings.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// --- the layout -------------------------------------------------------------------

constexpr int kSaveFieldCount = 5;
constexpr int kSaveFieldWidth = 4;

// One fixed field. The offset is kept as lowercase hexadecimal text and read with the
// hexadecimal reader; two of them are odd and used as they stand.
struct SaveField {
  const char* name;        // money, level1 .. level4: the command line's names
  const char* offsetText;  // "a2", "150", "2d0", "453", "5d5"
  bool hasRangeRule;       // a level outside 0..99 means the character has not joined yet
};
extern const SaveField kSaveFields[kSaveFieldCount];

// Shown in place of the level of a character who has not joined: "人物未出场".
extern const char kNotJoinedText[];

constexpr int kItemCount = 14;
constexpr int kBagRecordSize = 50;
// A record starts one byte after its stride: the zero that ends the string before it,
// then the first three bytes of the record's name length 9.
constexpr std::int32_t kBagRecordMark = 0x900;
constexpr std::int32_t kNoBagAnchor = -1;

// The program's two global tables as constants: the 32 bytes that start an inserted
// record, and the 8-character ids of the 14 catalogue rows, two words each.
constexpr int kBagRecordPrefixWordCount = 8;
constexpr int kItemCatalogueWordCount = 28;
extern const std::uint32_t kBagRecordPrefixWords[kBagRecordPrefixWordCount];
extern const std::uint32_t kItemCatalogueWords[kItemCatalogueWordCount];
// The rows' names as the item window lists them, GBK. Both tables are generated from
// resources/catalogue.txt, which the item window's list rows come from too.
extern const char* const kItemCatalogueNames[kItemCount];

// Reads a "0x"-prefixed hexadecimal text as the system's StrToIntExA does with hexadecimal
// allowed: the digits after the prefix up to the first other character, wrapping to 32
// bits; no digits give 0. The editor always passes the prefix.
using HexTextReader = std::int32_t (*)(const char* text);
std::int32_t ParseHexText(const char* text);

// --- the editor's state -----------------------------------------------------------

enum class SaveState { kNone, kOpen, kClosed };

// How the bytes of a path form characters, for the back-up name: the system's multibyte
// code page. GBK on Windows; elsewhere file names are UTF-8.
enum class PathEncoding { kGbk, kUtf8 };
#ifdef _WIN32
constexpr PathEncoding kPlatformPathEncoding = PathEncoding::kGbk;
#else
constexpr PathEncoding kPlatformPathEncoding = PathEncoding::kUtf8;
#endif

// The program's backup folder, "c:\sav\".
extern const char kDefaultBackupFolder[];

// Seconds since 1970, for the names of the copies kept in the history; tests set it back
// as a clock stepped back by a zone change would be.
using ClockReader = std::int64_t (*)();
std::int64_t SystemClock();

// What guards an edit: a journal written and flushed before its first write and removed
// after it, the save flushed after it, and what was written read back and compared. All on
// in the program; a benchmark turns them off to measure what they cost.
struct SaveSafeguards {
  bool journal = true;
  bool flush = true;
  bool readBack = true;
};

struct SaveEditor {
  SaveState state = SaveState::kNone;
  int saveFile = 0;  // the command library's file number while open
  // The program's global tables in the command library's array layout (8 and 28 words),
  // allocated zero-filled at start, filled when the item window is created.
  void* bagRecordPrefix = nullptr;
  void* itemCatalogue = nullptr;
  std::string backupFolder = kDefaultBackupFolder;
  PathEncoding pathEncoding = kPlatformPathEncoding;
  HexTextReader hexTextReader = ParseHexText;
  ClockReader clock = SystemClock;
  SaveSafeguards safeguards;
  // Of the save open now: the path it was opened by, and the copy made from its own bytes
  // at this open (empty when none was made), with that copy's length and hash.
  std::string savePath;
  std::string backupPath;
  std::int64_t backupLength = -1;
  std::string backupHash;
  // The seam's handle that holds the lock of an edit under way, or -1.
  std::intptr_t editLock = -1;
};

// Open, and the file number still registered: a number closed behind the editor's back
// counts as no save open.
bool IsSaveOpen(const SaveEditor& editor);

// The global tables: allocated zero-filled at start, filled with their constants, freed at exit.
void AllocateItemTables(SaveEditor& editor);
void FillItemTables(SaveEditor& editor);
void FreeItemTables(SaveEditor& editor);

// --- layout operations ------------------------------------------------------------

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
BagAnchorSearch SearchBagAnchor(const SaveEditor& editor);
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

// --- the workflow -----------------------------------------------------------------

// What an open found of an edit that an earlier run began and did not finish.
enum class InterruptedEdit {
  kNone,
  kRolledBack,        // the save was put back from its backup
  kBackupIncomplete,  // the backup does not match its journal: nothing was restored
  kRestoreFailed,     // the save could not be written: the journal stays for the next open
  kOtherSave,         // the journal is another save's of the same backup name: no copy is made
  kBusy,              // another run is changing the save now: its journal is left alone
};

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
// Of a journal that belongs to another save: where it is and the save it names.
struct JournalOwner {
  std::string journalPath;
  std::string savePath;
};
// Closes the save held before and rolls back an edit its journal shows unfinished. Then
// opens the file read-write with sharing and copies it into the backup folder from the
// open file (a failed open copies by path), keeping the copy it replaces in the history
// when that one differs. An unfinished edit that could not be rolled back (its backup does
// not verify, or the save could not be written) stops the open: the save is to be checked.
OpenSaveResult OpenSave(SaveEditor& editor, const char* path);
// Opens read-only and makes no copy: for looking at a save without touching its backup.
// Answers opened and tooLarge; backupMade stays false.
OpenSaveResult OpenSaveForReading(SaveEditor& editor, const char* path);
// The journal check that OpenSave makes first, on its own: for a look at a save that must
// not find it half edited.
// The journal is found by the save's full path or, where the system tells it, by the file
// itself, under whatever name its edit was made.
// `owner`, when given, learns whose journal blocks the save (kOtherSave).
// `staleJournalDropped`, when given, learns whether a journal went whose edit cannot have
// left the save as it is (a newer save took its place): the save was left alone (kNone).
InterruptedEdit RollBackInterruptedEdit(const SaveEditor& editor, const char* path, JournalOwner* owner = nullptr,
                                        bool* staleJournalDropped = nullptr);

// The save and the backup folder's copy it would get are one file, however either is named:
// backing it up would replace the save by its own copy.
bool SaveIsItsOwnBackup(const SaveEditor& editor, const char* path);

// The copies kept of a save: first the backup folder's copy (the save as at its latest
// open), then the history's, newest first.
struct KeptCopy {
  std::string path;
  std::int64_t length;
  std::int64_t modified;  // seconds since 1970
  // The bytes an unfinished change left, kept when it was rolled back: no version saved whole.
  bool interrupted = false;
};
std::vector<KeptCopy> KeptCopies(const SaveEditor& editor, const char* savePath);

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
};
// Copies kept copy `number` (1 for the first of KeptCopies) over the save, after backing up
// the save's current bytes as an open does. Closes the save. A deleted save is made anew
// from a copy recorded as its own.
RestoreResult RestoreKeptCopy(SaveEditor& editor, const char* savePath, int number);

// The name the backup gets: the rightmost 11 bytes of the path when they are a plain file
// name, else the path's own file name; empty when that is no plain file name either.
std::string BackupName(const char* path, PathEncoding encoding);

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
  // Every field was written or deliberately kept (an empty or "人物未出场" text).
  bool Succeeded() const;
};
// Writes the five texts in table order, then closes the save.
SaveFieldsResult SaveFields(SaveEditor& editor, const std::array<const char*, kSaveFieldCount>& texts);

enum class AddItemsResult {
  kDone,
  kNoSave,       // nothing changed
  kNoBagAnchor,  // fewer than four end-of-list markers: nothing changed
  kBagCut,       // the file ends inside the bag's last record: nothing changed
  kReadFailed,   // the file could not be read as far as needed: nothing changed
  kJournalFailed,  // the journal that guards the edit could not be written: nothing changed
  kWriteFailed,  // a write failed and the file was put back byte for byte
  kWriteFailedFileChanged,  // the system refused even putting it back: the backup holds the save
};
// Replaces the bag's records by one record per selected row, the highest row first. The
// save stays open.
AddItemsResult AddItems(SaveEditor& editor, const std::array<bool, kItemCount>& selected);

void CloseSave(SaveEditor& editor);
