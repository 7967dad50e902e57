/*
 * Tests the file commands against the real file system: opening by mode and share value, file
 * numbers, seeking, reading, overwriting, inserting and deleting bytes, folder creation and
 * copying, and the command faces that unpack argument triples. Most tests start from a 10000-byte
 * file rewritten by the fixture and compare whole contents with FirstDifference. Some tests swap
 * in another routine table with UseFileSystem, which returns the table in use, and must hand that
 * back before they end. The failing routines all read one global InjectedFailure that
 * FailingFileSystem sets on construction.
 */
#include "commands/file_commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "tests/commands/file_test_folder.h"
#include "tests/commands/owned_values.h"

namespace {

// The reference content that every splice test rebuilds with std::string operations and compares
// against the file.
const std::string kOriginal = NonRepeatingBytes(10000);

// Where two contents first differ, or -1: keeps a failure message short.
std::int64_t FirstDifference(const std::string& actual, const std::string& expected) {
  // Only the common prefix can be compared byte by byte; a length mismatch is reported at the end
  // of the shorter one, so "abc" against "abcd" gives 3.
  std::size_t shorter = actual.size() < expected.size() ? actual.size() : expected.size();
  for (std::size_t i = 0; i < shorter; ++i)
    if (actual[i] != expected[i]) return static_cast<std::int64_t>(i);
  return actual.size() == expected.size() ? -1 : static_cast<std::int64_t>(shorter);
}

class FileCommandsTest : public FileTestFolder {
 protected:
  // The 10000-byte file opened read-write at the position.
  int OpenOriginalAt(std::int32_t position) {
    // The file is rewritten on each call, so every case in a loop starts from the full original;
    // mode 3 needs the file to exist and gives a read-write handle.
    WriteWholeFile(PathOf("save.bin"), kOriginal);
    int file = FileOpen(PathOf("save.bin").c_str(), 3, 1);
    EXPECT_NE(file, 0);
    EXPECT_TRUE(FileSeek(file, position));
    return file;
  }
  std::string Content() const { return ReadWholeFile(PathOf("save.bin")); }
};

// --- opening ----------------------------------------------------------------------

TEST_F(FileCommandsTest, OpenByMode) {
  struct Case {
    int mode;
    bool exists;
    bool opens;
    const char* contentAfterOpen;  // null: no file
    bool reads, writes;
  };
  // Per row: modes 1 to 3 need an existing file and keep its content; mode 4 empties or creates;
  // modes 5 and 6 create when missing and keep existing content. Only modes 1, 3 and 6 may read,
  // and every mode but 1 may write.
  const Case cases[] = {
      {1, true, true, "abc", true, false},  {1, false, false, nullptr, false, false},
      {2, true, true, "abc", false, true},  {2, false, false, nullptr, false, false},
      {3, true, true, "abc", true, true},   {3, false, false, nullptr, false, false},
      {4, true, true, "", false, true},     {4, false, true, "", false, true},
      {5, true, true, "abc", false, true},  {5, false, true, "", false, true},
      {6, true, true, "abc", true, true},   {6, false, true, "", true, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << row.mode << (row.exists ? ", existing" : ", missing"));
    std::string path = PathOf("mode.bin");
    // Removing first lets each "missing" row really start without the file, whatever an earlier
    // row left behind.
    std::filesystem::remove(path);
    if (row.exists) WriteWholeFile(path, "abc");
    int file = FileOpen(path.c_str(), row.mode, 1);
    EXPECT_EQ(file != 0, row.opens);
    EXPECT_EQ(Exists(path), row.contentAfterOpen != nullptr);
    if (row.contentAfterOpen != nullptr) {
      EXPECT_EQ(ReadWholeFile(path), row.contentAfterOpen);
    }
    if (file == 0) continue;
    EXPECT_EQ(PositionOf(file), 0);
    // A handle that may not read gives the empty byte set and goes to the end.
    void* read = FileReadBytes(file, 2);
    // Reading also needs bytes to read: mode 4 has just emptied the file and a created file is
    // empty, so both give null even where reading is allowed.
    EXPECT_EQ(read != nullptr, row.reads && row.exists && row.mode != 4);
    FreeMemory(read);
    // A refused read has moved the handle to the end, so the write below would otherwise land
    // after the content.
    EXPECT_TRUE(FileSeekStart(file));
    OwnedByteSet bytes("XY");
    EXPECT_EQ(FileWriteBytes(file, bytes.get()), row.writes);
    // Writing "XY" from position 0 leaves the handle at 2; a refused write leaves it at 0.
    EXPECT_EQ(PositionOf(file), row.writes ? 2 : 0);
    FileClose(file);
  }
}

TEST_F(FileCommandsTest, OutOfRangeModeOrShareNeverReachesTheFileSystem) {
  // Static so the capture-less lambda below can count without capturing anything.
  static int opens = 0;
  FileSystem counting = PlatformFileSystem();
  counting.open = [](const char*, int, int) -> FileHandle {
    ++opens;
    return kNoFileHandle;
  };
  const FileSystem* previous = UseFileSystem(&counting);
  std::string path = PathOf("never.bin");
  // Modes outside 1 to 6 and share values outside 1 to 4 all appear here; each must be refused.
  const int badPairs[][2] = {{7, 1}, {0, 1}, {-1, 1}, {3, 0}, {3, 5}, {6, -2}};
  for (const auto& pair : badPairs) EXPECT_EQ(FileOpen(path.c_str(), pair[0], pair[1]), 0);
  EXPECT_EQ(FileOpen(nullptr), 0);
  EXPECT_EQ(FileOpen(""), 0);
  UseFileSystem(previous);
  // A zero count shows every refusal happened before the table's open routine was called.
  EXPECT_EQ(opens, 0);
  EXPECT_FALSE(Exists(path));
}

TEST_F(FileCommandsTest, ReadOnlyFileOpensForReadingOnly) {
  std::string path = PathOf("read-only.bin");
  WriteWholeFile(path, "abc");
  namespace fs = std::filesystem;
  // With every write permission removed, each mode that may write or create must be refused,
  // leaving only mode 1.
  fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  for (int mode = 2; mode <= 6; ++mode) EXPECT_EQ(FileOpen(path.c_str(), mode, 1), 0) << "mode " << mode;
  int reader = FileOpen(path.c_str(), 1, 1);
  EXPECT_NE(reader, 0);
  FileClose(reader);
  // Gives the owner write permission back; the read after it shows that none of the refused opens
  // changed the content.
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_EQ(ReadWholeFile(path), "abc");
}

// Which second open a first one lets in, as Windows decides it.
TEST_F(FileCommandsTest, ShareValuesDecideWhoElseMayOpen) {
  struct Case {
    int firstMode, firstShare, secondMode, secondShare;
    bool secondOpens;
  };
  const Case cases[] = {
      {3, 4, 1, 1, false},  // no sharing: not even a reader
      {1, 4, 1, 1, false},
      {3, 1, 3, 1, true},   // share 1: a second reader and writer
      {3, 1, 1, 1, true},
      {1, 3, 1, 3, true},   // share 3: readers only
      {1, 3, 3, 1, false},
      {3, 1, 1, 3, false},  // the second would forbid the first one's writing
      {2, 2, 2, 2, true},   // share 2: writers only
      {2, 2, 1, 1, false},
  };
  std::string path = PathOf("shared.bin");
  WriteWholeFile(path, "abc");
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << row.firstMode << "/" << row.firstShare << " then " << row.secondMode << "/"
                                    << row.secondShare);
    int first = FileOpen(path.c_str(), row.firstMode, row.firstShare);
    ASSERT_NE(first, 0);
    int second = FileOpen(path.c_str(), row.secondMode, row.secondShare);
    EXPECT_EQ(second != 0, row.secondOpens);
    // The second number is closed even when the open failed and returned 0.
    FileClose(second);
    FileClose(first);
  }
  // Once closed, nothing is in the way.
  int again = FileOpen(path.c_str(), 3, 4);
  EXPECT_NE(again, 0);
  FileClose(again);
}

// Why an open was refused, as the system put it; a success after a refusal leaves the kind.
TEST_F(FileCommandsTest, RefusedOpensTellTheirKind) {
  struct Case {
    const char* what;
    std::string path;
    int mode, share;
    FileErrorKind kind;
  };
  std::filesystem::create_directories(PathOf("folder"));
  WriteWholeFile(PathOf("read-only.bin"), "abc");
  std::filesystem::permissions(PathOf("read-only.bin"),
                               std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                   std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  WriteWholeFile(PathOf("held.bin"), "abc");
  // Held with share 4 so that any later open of this file is refused as in use.
  int holder = FileOpen(PathOf("held.bin").c_str(), 3, 4);
  ASSERT_NE(holder, 0);
  std::vector<Case> cases = {
      {"missing file", PathOf("missing.bin"), 1, 1, FileErrorKind::kNotFound},
      {"missing folder on the way", PathOf("nowhere/a.bin"), 5, 1, FileErrorKind::kNotFound},
      {"folder", PathOf("folder"), 1, 1, FileErrorKind::kIsFolder},
      {"read-only file for writing", PathOf("read-only.bin"), 3, 1, FileErrorKind::kPermissionDenied},
      {"file held with no sharing", PathOf("held.bin"), 1, 1, FileErrorKind::kInUse},
  };
#ifndef _WIN32
  // Opening a FIFO must neither wait for its other end nor take it for a file.
  ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
  // A FIFO is opened once with each of the three modes that need an existing file.
  for (int mode : {1, 2, 3}) cases.push_back({"FIFO", PathOf("fifo"), mode, 1, FileErrorKind::kNotRegularFile});
#endif
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(FileOpen(row.path.c_str(), row.mode, row.share), 0);
    EXPECT_EQ(LastFileError(), row.kind);
    // A successful open between the refusal and the second check shows that success does not reset
    // the recorded kind.
    int reader = FileOpen(PathOf("read-only.bin").c_str(), 1, 1);
    EXPECT_NE(reader, 0);
    FileClose(reader);
    EXPECT_EQ(LastFileError(), row.kind);
  }
  FileClose(holder);
  std::filesystem::permissions(PathOf("read-only.bin"), std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);

  // A substitute table without the routine answers "other".
  FileSystem withoutKinds = PlatformFileSystem();
  // Clearing the lastError routine must not crash LastFileError; it answers kOther instead.
  withoutKinds.lastError = nullptr;
  const FileSystem* previous = UseFileSystem(&withoutKinds);
  EXPECT_EQ(LastFileError(), FileErrorKind::kOther);
  UseFileSystem(previous);
}

// --- numbers and clean-up ---------------------------------------------------------

TEST_F(FileCommandsTest, NumbersAreNeverHandedOutTwice) {
  std::string path = PathOf("numbers.bin");
  // Mode 6 creates the missing file, so the first open succeeds and gets a positive number.
  int first = FileOpen(path.c_str(), 6);
  ASSERT_GT(first, 0);
  EXPECT_EQ(CheckFileNumber(first), kDiskFileKind);
  FileClose(first);
  EXPECT_EQ(CheckFileNumber(first), -1);
  EXPECT_EQ(FileLength(first), -1);  // a closed number
  int second = FileOpen(path.c_str(), 6);
  EXPECT_GT(second, 0);
  // The freed number is not reused, which is what lets the stale close below leave the new file
  // alone.
  EXPECT_NE(second, first);
  FileClose(first);  // closing a stale number does not touch the open file
  // The file was created empty and nothing was written, so its length is 0.
  EXPECT_EQ(FileLength(second), 0);
}

TEST_F(FileCommandsTest, CleanUpClosesWhatIsStillOpen) {
  std::string path = PathOf("left-open.bin");
  // Both are opened with share 4, so the reopen below can only succeed once cleanup has closed the
  // first handle.
  int first = FileOpen(path.c_str(), 6, 4);
  int second = FileOpen(PathOf("other.bin").c_str(), 6, 4);
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  CloseAllRegisteredFiles();
  EXPECT_EQ(CheckFileNumber(first), -1);
  EXPECT_EQ(CheckFileNumber(second), -1);
  int reopened = FileOpen(path.c_str(), 3, 4);  // the unshared handle is gone
  EXPECT_NE(reopened, 0);
}

TEST_F(FileCommandsTest, UnknownNumbersAnswerTheFailureValue) {
  WriteWholeFile(PathOf("bystander.bin"), "abc");
  int bystander = FileOpen(PathOf("bystander.bin").c_str());
  OwnedByteSet bytes("xyz");
  struct Case {
    const char* name;
    CommandFunction command;
    int extraArguments;
    std::uint32_t failureWord;
  };
  // Every command answers 0 on failure except FileLength, whose failure word is all ones, the
  // 32-bit form of the -1 FileLength returns.
  const Case cases[] = {
      {"FileSeek", FileSeekCommand, 2, 0},
      {"FileSeekStart", FileSeekStartCommand, 0, 0},
      {"FileReadBytes", FileReadBytesCommand, 1, 0},
      {"FileWriteBytes", FileWriteBytesCommand, 1, 0},
      {"FileInsertBytes", FileInsertBytesCommand, 1, 0},
      {"FileDeleteBytes", FileDeleteBytesCommand, 1, 0},
      {"FileLength", FileLengthCommand, 0, 0xFFFFFFFFu},
      {"FileClose", FileCloseCommand, 0, 0},
  };
  // 0 and -1 are never handed out, and 987654 and bystander plus 1000 have not been issued here;
  // the bystander shows an unknown number never reaches an open file.
  for (std::int32_t number : {0, -1, 987654, bystander + 1000}) {
    for (const Case& row : cases) {
      SCOPED_TRACE(testing::Message() << row.name << " of " << number);
      ArgumentTriple arguments[] = {IntArgument(number), BytesArgument(bytes.get()), IntArgument(1)};
      // Only the two byte-set commands take bytes in the second slot; the others get the integer 1
      // there, such as a seek base of 1 with offset 1.
      if (row.command != FileWriteBytesCommand && row.command != FileInsertBytesCommand) arguments[1] = IntArgument(1);
      CommandResult result;
      CallCommand(row.command, 1 + row.extraArguments, arguments, &result);
      EXPECT_EQ(result.words[0], row.failureWord);
      // The second result word is 0 in every failure.
      EXPECT_EQ(result.words[1], 0u);
    }
  }
  // The bystander's content and length are checked after all failures to show none of them touched
  // it.
  EXPECT_EQ(ReadWholeFile(PathOf("bystander.bin")), "abc");
  EXPECT_EQ(FileLength(bystander), 3);
}

// --- position, reading and writing ------------------------------------------------

TEST_F(FileCommandsTest, SeekFromEachBase) {
  int file = OpenOriginalAt(0);
  struct Case {
    int base;
    std::int32_t offset;
    bool moves;
    std::int64_t position;  // afterwards
  };
  // Traced from 0: start 100 gives 100, current -40 gives 60, current 5 gives 65, end -4 gives
  // 9996, end 0 gives 10000. Start -1 and current -10001 would land before 0 and are refused;
  // bases 0 and 4 are not bases; each refusal leaves 10000.
  const Case cases[] = {
      {kSeekBaseStart, 100, true, 100},    {kSeekBaseCurrent, -40, true, 60},  {kSeekBaseCurrent, 5, true, 65},
      {kSeekBaseEnd, -4, true, 9996},      {kSeekBaseEnd, 0, true, 10000},     {kSeekBaseStart, -1, false, 10000},
      {kSeekBaseCurrent, -10001, false, 10000}, {0, 10, false, 10000},         {4, 10, false, 10000},
      {kSeekBaseStart, 20000, true, 20000},  // beyond the end, as the system allows
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << row.base << " " << row.offset);
    EXPECT_EQ(FileSeek(file, row.base, row.offset), row.moves);
    EXPECT_EQ(PositionOf(file), row.position);
  }
  EXPECT_TRUE(FileSeekStart(file));
  EXPECT_EQ(PositionOf(file), 0);
  // The command's base may be omitted: from the start.
  const ArgumentTriple omittedBase[] = {IntArgument(file), kOmittedArgument, IntArgument(77)};
  CommandResult result;
  // With the base omitted the offset 77 counts from the start, and the result word 1 means
  // success.
  CallCommand(FileSeekCommand, 3, omittedBase, &result);
  EXPECT_EQ(result.words[0], 1u);
  EXPECT_EQ(PositionOf(file), 77);
}

TEST_F(FileCommandsTest, ReadBytesUpToTheEnd) {
  int file = OpenOriginalAt(9990);
  EXPECT_EQ(TakeBytes(FileReadBytes(file, 4)).bytes, kOriginal.substr(9990, 4));
  EXPECT_EQ(PositionOf(file), 9994);
  // From 9994 only 6 bytes remain, so asking for 100 returns those 6 and leaves the position at
  // 10000.
  EXPECT_EQ(TakeBytes(FileReadBytes(file, 100)).bytes, kOriginal.substr(9994));  // fewer at the end
  EXPECT_EQ(PositionOf(file), 10000);
  EXPECT_TRUE(TakeBytes(FileReadBytes(file, 1)).wasNull);  // at the end: empty
  FileSeek(file, 20000);
  EXPECT_TRUE(TakeBytes(FileReadBytes(file, 1)).wasNull);  // beyond it too
  FileSeekStart(file);
  // Counts of zero or below give the empty byte set without moving the position.
  EXPECT_TRUE(TakeBytes(FileReadBytes(file, 0)).wasNull);
  EXPECT_TRUE(TakeBytes(FileReadBytes(file, -5)).wasNull);
  EXPECT_EQ(PositionOf(file), 0);
  // A count far beyond the file reserves only what is there.
  EXPECT_EQ(TakeBytes(FileReadBytes(file, 0x7FFFFFFF)).bytes, kOriginal);
}

TEST_F(FileCommandsTest, ReadIntoFillsTheCallersBufferUpToTheEnd) {
  int file = OpenOriginalAt(9990);
  char buffer[32];
  ASSERT_EQ(FileReadInto(file, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), kOriginal.substr(9990, 4));
  EXPECT_EQ(PositionOf(file), 9994);
  // From 9994 only 6 of the 32 requested bytes are there, so the count returned is 6, not the
  // buffer size.
  ASSERT_EQ(FileReadInto(file, buffer, sizeof buffer), 6);  // fewer at the end
  EXPECT_EQ(std::string(buffer, 6), kOriginal.substr(9994));
  EXPECT_EQ(FileReadInto(file, buffer, 1), 0);  // at the end: nothing
  FileSeek(file, 100);
  EXPECT_EQ(FileReadInto(file, buffer, 0), 0);
  // A negative count or a null buffer is an error, -1, unlike a zero count, which reads nothing
  // and answers 0.
  EXPECT_EQ(FileReadInto(file, buffer, -5), -1);
  EXPECT_EQ(FileReadInto(file, nullptr, 1), -1);
  EXPECT_EQ(PositionOf(file), 100);
  EXPECT_EQ(FileReadInto(file + 1000, buffer, 1), -1);  // no such file
}

TEST_F(FileCommandsTest, WriteBytesWritesEachByteSetInOrder) {
  int file = OpenOriginalAt(10);
  OwnedByteSet first("AB"), second("CDE");
  const void* byteSets[] = {first.get(), nullptr, second.get()};  // the empty byte set writes nothing
  // The null middle entry contributes nothing, so "AB" and "CDE" land back to back at 10 and the
  // position ends at 15.
  EXPECT_TRUE(FileWriteBytes(file, byteSets, 3));
  EXPECT_EQ(PositionOf(file), 15);
  std::string expected = kOriginal;
  expected.replace(10, 5, "ABCDE");
  EXPECT_EQ(FirstDifference(Content(), expected), -1);
  // Overwriting inside the file leaves its length at 10000.
  EXPECT_EQ(FileLength(file), 10000);
}

// --- inserting and deleting -------------------------------------------------------

TEST_F(FileCommandsTest, InsertBytesMovesTheRestUp) {
  struct Case {
    std::int32_t position;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {100, {std::string(50, 'N')}},  // 10050 bytes; the old 100..9999 now at 150..10049
      {0, {std::string(50, 'N')}},
      {9950, {std::string(50, 'N')}},
      {10000, {std::string(50, 'N')}},  // at the end: appended
      {100, {std::string(20, 'A'), std::string(30, 'B')}},
      {100, {NonRepeatingBytes(5000)}},  // more than one block at once
      {100, {std::string()}},  // nothing to insert
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << row.position << ", " << row.pieces.size() << " pieces");
    int file = OpenOriginalAt(row.position);
    // A deque keeps earlier elements in place when more are added, so the pointers gathered in
    // byteSets stay pointing at live byte sets.
    std::deque<OwnedByteSet> owned;
    std::vector<const void*> byteSets;
    std::string inserted;
    for (const std::string& piece : row.pieces) {
      byteSets.push_back(owned.emplace_back(piece).get());
      inserted += piece;
    }
    EXPECT_TRUE(FileInsertBytes(file, byteSets.data(), static_cast<int>(byteSets.size())));
    // The handle ends just past the inserted bytes, for example 100 plus 50 gives 150.
    EXPECT_EQ(PositionOf(file), row.position + static_cast<std::int64_t>(inserted.size()));
    FileClose(file);
    std::string expected = kOriginal;
    expected.insert(static_cast<std::size_t>(row.position), inserted);
    EXPECT_EQ(FirstDifference(Content(), expected), -1);
  }
}

TEST_F(FileCommandsTest, DeleteBytesMovesTheRestDown) {
  struct Case {
    std::int32_t position, count;
    std::int64_t length;  // afterwards; the position ends at the new end
  };
  // For 9990 and 50 only 10 bytes follow, so 9990 remain; std::string::erase stops at the end the
  // same way, so the expected content agrees. At 10000 nothing follows and nothing changes.
  const Case cases[] = {
      {100, 50, 9950},  {0, 50, 9950},     {9950, 50, 9950},
      {9990, 50, 9990},  // more than the rest: cut at the position
      {10000, 50, 10000}, {0, 10000, 0},   {100, 5000, 5000},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(testing::Message() << row.position << ", " << row.count);
    int file = OpenOriginalAt(row.position);
    EXPECT_TRUE(FileDeleteBytes(file, row.count));
    EXPECT_EQ(PositionOf(file), row.length);
    EXPECT_EQ(FileLength(file), row.length);
    FileClose(file);
    std::string expected = kOriginal;
    expected.erase(static_cast<std::size_t>(row.position), static_cast<std::size_t>(row.count));
    EXPECT_EQ(FirstDifference(Content(), expected), -1);
  }
}

TEST_F(FileCommandsTest, DeleteNothingChangesNothing) {
  // Both a zero and a negative count succeed without moving the position or changing a byte.
  for (std::int32_t count : {0, -5}) {
    int file = OpenOriginalAt(100);
    EXPECT_TRUE(FileDeleteBytes(file, count));
    EXPECT_EQ(PositionOf(file), 100);
    FileClose(file);
    EXPECT_EQ(FirstDifference(Content(), kOriginal), -1);
  }
}

TEST_F(FileCommandsTest, SplicingBeyondTheEndIsRefused) {
  // Seeking one past the end is allowed, but neither splice may start there, and neither may move
  // the position.
  int file = OpenOriginalAt(10001);
  OwnedByteSet bytes("N");
  EXPECT_FALSE(FileInsertBytes(file, bytes.get()));
  EXPECT_FALSE(FileDeleteBytes(file, 1));
  EXPECT_EQ(PositionOf(file), 10001);
  FileClose(file);
  EXPECT_EQ(FirstDifference(Content(), kOriginal), -1);
}

// --- failures part-way --------------------------------------------------------------

// Lets a number of writes through, then fails one after writing half of it, as a full
// disk does; setLength and reads can be made to fail too.
struct InjectedFailure {
  // Counts the writes still allowed; each passing write lowers it until it reaches 0, and the next
  // write fails.
  int writesBeforeFailure = -1;  // -1: never
  bool failSetLength = false;
  bool failReads = false;
};
// A global, because the failing routines are plain functions installed in the table and have no
// other way to reach their settings.
InjectedFailure injected;

bool FailingWrite(FileHandle file, const void* buffer, std::size_t count) {
  // With 1 before failure, the first write passes and lowers the count to 0, and the second writes
  // half its bytes and then fails.
  if (injected.writesBeforeFailure == 0) {
    PlatformFileSystem().write(file, buffer, count / 2);
    return false;
  }
  // At -1 the count is never lowered, so every write passes through.
  if (injected.writesBeforeFailure > 0) --injected.writesBeforeFailure;
  return PlatformFileSystem().write(file, buffer, count);
}

bool FailingSetLength(FileHandle file, std::int64_t length) {
  return !injected.failSetLength && PlatformFileSystem().setLength(file, length);
}

bool FailingRead(FileHandle file, void* buffer, std::size_t count, std::size_t* bytesRead) {
  return !injected.failReads && PlatformFileSystem().read(file, buffer, count, bytesRead);
}

class FailingFileSystem {
 public:
  // Starts from the platform table so every routine not replaced here behaves as usual, then
  // installs the table and keeps the previous one.
  explicit FailingFileSystem(const InjectedFailure& failure) : table_(PlatformFileSystem()) {
    injected = failure;
    table_.write = FailingWrite;
    table_.setLength = FailingSetLength;
    table_.read = FailingRead;
    previous_ = UseFileSystem(&table_);
  }
  // Restores the previous table, so each failure lasts only for the scope that holds this object.
  ~FailingFileSystem() { UseFileSystem(previous_); }

 private:
  FileSystem table_;
  const FileSystem* previous_;
};

TEST_F(FileCommandsTest, FailedChangesMoveBackToWhereTheyStarted) {
  enum Operation { kWrite, kInsert, kDelete };
  struct Case {
    const char* name;
    Operation operation;
    std::int32_t position;
    InjectedFailure failure;
    // What is left of the file: the original, or the original with its tail moved up 50.
    enum { kUnchanged, kTailMovedUp, kAnything } content;
  };
  // Inserting 50 bytes at 100 first grows the file by 50 bytes (write 0), moves the 9900
  // bytes after the position in one block (write 1), then writes the new bytes in two
  // pieces (writes 2 and 3). Deleting 50 at 100 moves 9850 bytes in one block (write 0).
  const Case cases[] = {
      {"second byte set of a write", kWrite, 100, {1, false, false}, Case::kAnything},
      {"insert: the growth", kInsert, 100, {0, false, false}, Case::kUnchanged},
      {"insert: the move", kInsert, 100, {1, false, false}, Case::kAnything},
      {"insert: the new bytes", kInsert, 100, {2, false, false}, Case::kTailMovedUp},
      {"insert: the second piece", kInsert, 100, {3, false, false}, Case::kTailMovedUp},
      {"insert at the end", kInsert, 10000, {0, false, false}, Case::kUnchanged},
      {"insert: a read", kInsert, 100, {-1, false, true}, Case::kUnchanged},
      {"delete: a move", kDelete, 100, {0, false, false}, Case::kAnything},
      {"delete: the new length", kDelete, 100, {-1, true, false}, Case::kAnything},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    int file = OpenOriginalAt(row.position);
    OwnedByteSet first(std::string(20, 'A')), second(std::string(30, 'B'));
    const void* byteSets[] = {first.get(), second.get()};
    {
      FailingFileSystem failing(row.failure);
      bool done = row.operation == kWrite    ? FileWriteBytes(file, byteSets, 2)
                  : row.operation == kInsert ? FileInsertBytes(file, byteSets, 2)
                                             : FileDeleteBytes(file, 50);
      EXPECT_FALSE(done);
    }
    // Whatever the failure, the handle is moved back to where the operation started.
    EXPECT_EQ(PositionOf(file), row.position);
    FileClose(file);
    std::string content = Content();
    if (row.content == Case::kUnchanged) {
      EXPECT_EQ(FirstDifference(content, kOriginal), -1);
    }
    if (row.content == Case::kTailMovedUp) {
      // A failure after the move leaves the grown file: the first 100 bytes kept and the old bytes
      // from 100 on now starting at 150.
      ASSERT_EQ(content.size(), 10050u);
      EXPECT_EQ(FirstDifference(content.substr(0, 100), kOriginal.substr(0, 100)), -1);
      EXPECT_EQ(FirstDifference(content.substr(150), kOriginal.substr(100)), -1);
    }
    // Even where the content may vary, the file keeps at least its original 10000 bytes.
    EXPECT_GE(content.size(), 10000u);  // nothing is lost from the end
  }
}

TEST_F(FileCommandsTest, FailedReadGoesToTheEnd) {
  int file = OpenOriginalAt(100);
  {
    FailingFileSystem failing({-1, false, true});
    // A failing read gives the empty byte set and moves the handle to the end.
    EXPECT_EQ(FileReadBytes(file, 10), nullptr);
  }
  EXPECT_EQ(PositionOf(file), 10000);
  FileSeek(file, 100);
  {
    FailingFileSystem failing({-1, false, true});
    char buffer[10];
    // The buffer form reports a failed read as -1 and also moves to the end.
    EXPECT_EQ(FileReadInto(file, buffer, sizeof buffer), -1);
  }
  EXPECT_EQ(PositionOf(file), 10000);
}

// --- folders and copies -------------------------------------------------------------

TEST_F(FileCommandsTest, DirCreateMakesOneLevel) {
  std::string folder = PathOf("sav");
  EXPECT_TRUE(DirCreate(folder.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  WriteWholeFile(PathOf("sav/kept.bin"), "kept");
  // The existing folder is left as is, shown by its file still holding "kept".
  EXPECT_FALSE(DirCreate(folder.c_str()));  // exists: false, and nothing changes
  EXPECT_EQ(ReadWholeFile(PathOf("sav/kept.bin")), "kept");
  // The parent folder does not exist, and only one level is made.
  EXPECT_FALSE(DirCreate(PathOf("missing/child").c_str()));
  EXPECT_FALSE(DirCreate(""));
  EXPECT_FALSE(DirCreate(nullptr));
}

TEST_F(FileCommandsTest, FileCopyReplacesTheDestination) {
  std::string source = PathOf("save.bin"), destination = PathOf("copy.bin");
  WriteWholeFile(source, kOriginal);
  // The old destination is longer than nothing but differs, so the exact comparison below also
  // proves it was not just overwritten in part.
  WriteWholeFile(destination, "an older, longer copy that must go entirely........................");
  // The save stays open for reading and writing while it is copied, as the editor does.
  int open = FileOpen(source.c_str(), 3, 1);
  ASSERT_NE(open, 0);
  EXPECT_TRUE(FileCopy(source.c_str(), destination.c_str()));
  EXPECT_EQ(FirstDifference(ReadWholeFile(destination), kOriginal), -1);
  FileClose(open);

  // A failed copy leaves the earlier destination content in place.
  EXPECT_FALSE(FileCopy(PathOf("missing.bin").c_str(), destination.c_str()));
  EXPECT_EQ(FirstDifference(ReadWholeFile(destination), kOriginal), -1);
  EXPECT_FALSE(FileCopy(source.c_str(), PathOf("missing/copy.bin").c_str()));
  // Copying a file onto itself must fail without emptying the source.
  EXPECT_FALSE(FileCopy(source.c_str(), source.c_str()));  // onto itself: refused, nothing lost
  EXPECT_EQ(FirstDifference(ReadWholeFile(source), kOriginal), -1);
  EXPECT_FALSE(FileCopy(nullptr, destination.c_str()));
  EXPECT_FALSE(FileCopy(source.c_str(), ""));
}

TEST_F(FileCommandsTest, CommandFacesUnpackTheirTriples) {
  std::string path = PathOf("faces.bin");
  CommandResult result;
  // With the share omitted, mode 6 still creates and opens the file.
  const ArgumentTriple open[] = {TextArgument(path.c_str()), IntArgument(6)};  // share omitted
  CallCommand(FileOpenCommand, 2, open, &result);
  int file = IntResult(result);
  ASSERT_NE(file, 0);

  OwnedByteSet first("0123456789"), second("ab");
  const ArgumentTriple write[] = {IntArgument(file), BytesArgument(first.get())};
  CallCommand(FileWriteBytesCommand, 2, write, &result);
  EXPECT_EQ(result.words[0], 1u);
  const ArgumentTriple seek[] = {IntArgument(file), IntArgument(kSeekBaseStart), IntArgument(4)};
  CallCommand(FileSeekCommand, 3, seek, &result);
  // Two byte sets of "ab" go in at 4, giving "0123abab456789" with the handle at 8.
  const ArgumentTriple insert[] = {IntArgument(file), BytesArgument(second.get()), BytesArgument(second.get())};
  CallCommand(FileInsertBytesCommand, 3, insert, &result);
  EXPECT_EQ(result.words[0], 1u);
  // A double argument is accepted as the count; deleting 2 at 8 removes "45" and leaves 12 bytes.
  const ArgumentTriple deleteTwo[] = {IntArgument(file), DoubleArgument(2.0)};
  CallCommand(FileDeleteBytesCommand, 2, deleteTwo, &result);
  EXPECT_EQ(result.words[0], 1u);
  const ArgumentTriple onlyFile[] = {IntArgument(file)};
  CallCommand(FileLengthCommand, 1, onlyFile, &result);
  EXPECT_EQ(IntResult(result), 12);
  CallCommand(FileSeekStartCommand, 1, onlyFile, &result);
  const ArgumentTriple read[] = {IntArgument(file), IntArgument(100)};
  CallCommand(FileReadBytesCommand, 2, read, &result);
  // Read from the start with a count of 100, the whole 12-byte result comes back.
  EXPECT_EQ(TakeBytes(PointerResult(result)).bytes, "0123abab6789");
  CallCommand(FileCloseCommand, 1, onlyFile, &result);
  EXPECT_EQ(CheckFileNumber(file), -1);

  std::string folder = PathOf("made"), copy = PathOf("made/faces.bin");
  const ArgumentTriple dirCreate[] = {TextArgument(folder.c_str())};
  CallCommand(DirCreateCommand, 1, dirCreate, &result);
  EXPECT_EQ(result.words[0], 1u);
  const ArgumentTriple fileCopy[] = {TextArgument(path.c_str()), TextArgument(copy.c_str())};
  // The copy lands inside the folder just made by DirCreateCommand.
  CallCommand(FileCopyCommand, 2, fileCopy, &result);
  EXPECT_EQ(result.words[0], 1u);
  EXPECT_EQ(ReadWholeFile(copy), "0123abab6789");
}

}  // namespace
