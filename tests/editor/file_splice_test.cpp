// Replacing bytes in the middle of a file with one move of the rest, and putting the
// file back after a failure: every write and read of a run made to fail in turn.
#include "commands/file_splice.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/editor/save_test_support.h"

namespace {

const std::string kOriginal = NonRepeatingBytes(10000);

struct Splice {
  const char* name;
  std::int64_t at;
  std::int64_t removed;
  std::size_t inserted;
};

// Growing, the same length, shrinking, at either end, with nothing after.
const Splice kSplices[] = {
    {"grow by 550 in the middle", 1000, 150, 700},
    {"grow at the start", 0, 0, 50},
    {"grow at the end", 10000, 0, 120},
    {"the same length", 4321, 300, 300},
    {"shrink by 450", 2000, 500, 50},
    {"shrink to nothing inserted", 9000, 1000, 0},
    {"remove the rest and insert", 7000, 3000, 100},
    {"nothing at all", 500, 0, 0},
};

std::string Inserted(std::size_t count) { return std::string(count, 'N'); }

std::string Expected(const Splice& splice) {
  std::string bytes = kOriginal;
  bytes.replace(static_cast<std::size_t>(splice.at), static_cast<std::size_t>(splice.removed), Inserted(splice.inserted));
  return bytes;
}

class FileSpliceTest : public SaveTest {
 protected:
  int OpenOriginal() {
    int file = FileOpen(Put("splice.bin", kOriginal).c_str(), 3, 1);
    EXPECT_NE(file, 0);
    return file;
  }
  SpliceResult Run(int file, const Splice& splice, std::size_t blockSize, std::size_t undoLimit = kFileMoveBlockSize) {
    std::string inserted = Inserted(splice.inserted);
    return ReplaceFileBytes(file, splice.at, splice.removed, reinterpret_cast<const std::uint8_t*>(inserted.data()),
                            inserted.size(), blockSize, undoLimit);
  }
  std::string Content() { return ReadFileBytes(PathIn("splice.bin")); }
};

TEST_F(FileSpliceTest, ReplacesWithOneMove) {
  for (std::size_t blockSize : {std::size_t{7}, std::size_t{1000}, kFileMoveBlockSize}) {
    for (const Splice& splice : kSplices) {
      SCOPED_TRACE(testing::Message() << splice.name << ", blocks of " << blockSize);
      int file = OpenOriginal();
      EXPECT_EQ(Run(file, splice, blockSize), SpliceResult::kDone);
      FileClose(file);
      EXPECT_EQ(FirstDifference(Content(), Expected(splice)), -1);
    }
  }
}

TEST_F(FileSpliceTest, RefusesRangesOutsideTheFile) {
  int file = OpenOriginal();
  const Splice outside[] = {{"beyond the end", 10001, 0, 5}, {"removing past the end", 9990, 11, 5}, {"before the start", -1, 0, 5}};
  for (const Splice& splice : outside) {
    EXPECT_EQ(Run(file, splice, 1000), SpliceResult::kFailedRestored) << splice.name;
  }
  FileClose(file);
  EXPECT_EQ(Content(), kOriginal);
}

// Blocks of 1000 bytes make about ten moves per splice. Each write in turn fails once,
// after writing half of what it was given; then each read.
TEST_F(FileSpliceTest, AnyFailedWriteOrReadPutsTheFileBack) {
  for (const Splice& splice : kSplices) {
    int file = OpenOriginal();
    FileSystemScript counting;
    {
      ScriptedFileSystem scripted(counting);
      ASSERT_EQ(Run(file, splice, 1000), SpliceResult::kDone);
    }
    FileClose(file);
    const int writes = ScriptedFileSystem::Script().writes;
    const int reads = ScriptedFileSystem::Script().reads;
    for (int failing = 1; failing <= writes + reads; ++failing) {
      SCOPED_TRACE(testing::Message() << splice.name << ", failing "
                                      << (failing <= writes ? "write " : "read ")
                                      << (failing <= writes ? failing : failing - writes));
      file = OpenOriginal();
      FileSystemScript script;
      if (failing <= writes) {
        script.failWrite = failing;
      } else {
        script.failRead = failing - writes;
      }
      SpliceResult result;
      {
        ScriptedFileSystem scripted(script);
        result = Run(file, splice, 1000);
      }
      FileClose(file);
      EXPECT_EQ(result, SpliceResult::kFailedRestored);
      EXPECT_EQ(FirstDifference(Content(), kOriginal), -1);
    }
  }
}

// When the system goes on refusing, the file cannot always be put back; the answer then
// says so, and never claims a restored file that is not.
TEST_F(FileSpliceTest, PersistentFailuresAreReportedHonestly) {
  for (const Splice& splice : kSplices) {
    for (int failing = 1; failing <= 12; ++failing) {
      SCOPED_TRACE(testing::Message() << splice.name << ", writes failing from " << failing);
      int file = OpenOriginal();
      FileSystemScript script;
      script.failWrite = failing;
      script.failWritesFromThenOn = true;
      SpliceResult result;
      {
        ScriptedFileSystem scripted(script);
        result = Run(file, splice, 1000);
      }
      FileClose(file);
      if (result == SpliceResult::kDone) {
        EXPECT_EQ(Content(), Expected(splice));
      } else if (result == SpliceResult::kFailedRestored) {
        EXPECT_EQ(FirstDifference(Content(), kOriginal), -1);
      }
    }
  }
}

TEST_F(FileSpliceTest, AFailedCutPutsTheFileBack) {
  const Splice shrink = kSplices[4];
  int file = OpenOriginal();
  FileSystemScript script;
  script.failSetLength = true;
  {
    ScriptedFileSystem scripted(script);
    EXPECT_EQ(Run(file, shrink, 1000), SpliceResult::kFailedRestored);
  }
  FileClose(file);
  EXPECT_EQ(FirstDifference(Content(), kOriginal), -1);
}

// Removed runs longer than the undo limit are not kept: a failure after the first of
// them is overwritten leaves the file changed, and says so.
TEST_F(FileSpliceTest, RunsBeyondTheUndoLimitReportAChangedFile) {
  const Splice shrink = kSplices[4];
  int file = OpenOriginal();
  EXPECT_EQ(Run(file, shrink, 1000, 100), SpliceResult::kDone);
  FileClose(file);
  EXPECT_EQ(Content(), Expected(shrink));

  file = OpenOriginal();
  FileSystemScript script;
  script.failWrite = 3;
  {
    ScriptedFileSystem scripted(script);
    EXPECT_EQ(Run(file, shrink, 1000, 100), SpliceResult::kFailedChanged);
  }
  FileClose(file);
}

TEST_F(FileSpliceTest, AFullDiskStopsTheGrowthBeforeAnythingMoves) {
  for (const Splice& splice : kSplices) {
    if (splice.inserted <= static_cast<std::size_t>(splice.removed)) continue;
    SCOPED_TRACE(splice.name);
    int file = OpenOriginal();
    FileSystemScript script;
    script.diskLimit = 10000 + 10;  // room for 10 more bytes
    SpliceResult result;
    {
      ScriptedFileSystem scripted(script);
      result = Run(file, splice, 1000);
    }
    FileClose(file);
    EXPECT_EQ(result, SpliceResult::kFailedRestored);
    EXPECT_EQ(FirstDifference(Content(), kOriginal), -1);
  }
}

}  // namespace
