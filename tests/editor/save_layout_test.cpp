// The save's layout: the hexadecimal reader, the fixed fields, the bag anchor, the
// record count and the records built from the tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "editor/save_file.h"
#include "tests/editor/save_model.h"
#include "tests/editor/save_test_support.h"

namespace {

TEST(HexTextReader, ReadsAsTheSystemDoesWithTheZeroXPrefix) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  const Case cases[] = {
      {"0xa2", 0xA2},         {"0x150", 0x150},        {"0x2d0", 0x2D0},   {"0x453", 0x453},
      {"0x5d5", 0x5D5},       {"0x000003E8", 1000},    {"0xFFFFFFFF", -1}, {"0x80000000", INT_MIN},
      {"0x", 0},              {"0xzz", 0},             {"0x12g4", 0x12},   {"0X1f", 0x1F},
      {"0x123456789", 0x23456789},  // more than eight digits wrap to 32 bits
  };
  for (const Case& row : cases) {
    EXPECT_EQ(ParseHexText(row.text), row.value) << row.text;
  }
}

// The editor puts "0x" in front of its offsets before the reader sees them, and a reader
// plugged in later (the system's) gets exactly that text.
std::string lastTextRead;
std::int32_t RecordingReader(const char* text) {
  lastTextRead = text;
  return ParseHexText(text);
}

class SaveLayoutTest : public SaveTest {
 protected:
  // The anchor as each way of finding a marker's candidates sees it, and as the build
  // finds it; they all agree with the model.
  void ExpectEveryFilterFinds(std::int32_t anchor) {
    const std::pair<MarkerFilter, const char*> filters[] = {
        {MarkerFilter::kBuilt, "the build's own"}, {MarkerFilter::kBytes, "byte by byte"}, {MarkerFilter::kVectors, "by vectors"}};
    for (const auto& filter : filters) {
      EXPECT_EQ(SearchBagAnchor(editor_, filter.first).anchor, anchor) << filter.second;
    }
    EXPECT_EQ(FindBagAnchor(editor_), anchor);
  }
};

// Both ways run wherever the build is for x86, at 32 bits too, where the build's own is the
// byte search: the comparisons above compare something.
TEST(MarkerFilter, BothWaysAreThereOnX86) {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
  EXPECT_TRUE(HasVectorMarkerFilter());
#else
  GTEST_SKIP() << "no SSE2 on this processor";
#endif
}

TEST_F(SaveLayoutTest, FieldOffsetsGoThroughTheHexReader) {
  SaveRecipe recipe;
  recipe.money = 1000;
  recipe.levels = {{1, 2, 3, 4}};
  Open(MakeSave(recipe));
  editor_.hexTextReader = RecordingReader;
  const char* expected[] = {"1000", "1", "2", "3", "4"};
  const char* prefixed[] = {"0xa2", "0x150", "0x2d0", "0x453", "0x5d5"};
  for (int i = 0; i < kSaveFieldCount; ++i) {
    EXPECT_EQ(ReadSaveField(editor_, kSaveFields[i].offsetText, 4), expected[i]);
    EXPECT_EQ(lastTextRead, prefixed[i]);
  }
  // An offset text that has its prefix already keeps it as it is.
  EXPECT_EQ(ReadSaveField(editor_, "0xa2", 4), "1000");
  EXPECT_EQ(lastTextRead, "0xa2");
}

TEST_F(SaveLayoutTest, ReadsSignedLittleEndianValues) {
  const std::int32_t values[] = {0, 1000, -1, INT_MAX, INT_MIN, 0x01020304};
  for (std::int32_t value : values) {
    SaveRecipe recipe;
    recipe.money = value;
    Open(MakeSave(recipe));
    EXPECT_EQ(ReadSaveField(editor_, "a2", 4), std::to_string(value));
    CloseSave(editor_);
  }
}

TEST_F(SaveLayoutTest, ReadingAFileThatEndsInsideAField) {
  std::string save = MakeSave(SaveRecipe());
  save.replace(0x5D5, 4, "\xE8\x03\x77\x77", 4);
  struct Case {
    std::size_t length;
    const char* level4;
  };
  // The bytes that exist give the value: E8 03 is 1000, E8 alone 232.
  const Case cases[] = {{0x5D5 + 4, "2004288488"}, {0x5D5 + 2, "1000"}, {0x5D5 + 1, "232"}, {0x5D5, "0"}, {100, "0"}};
  for (const Case& row : cases) {
    Open(save.substr(0, row.length));
    EXPECT_EQ(ReadSaveField(editor_, "5d5", 4), row.level4) << row.length;
    CloseSave(editor_);
  }
}

TEST_F(SaveLayoutTest, NoSaveOpenReadsZeroAndWritesNothing) {
  std::string save = MakeSave(SaveRecipe());
  EXPECT_EQ(ReadSaveField(editor_, "a2", 4), "0");
  EXPECT_EQ(WriteSaveField(editor_, "a2", 4, "5"), FieldWrite::kNoSave);
  std::string path = Open(save);
  CloseSave(editor_);
  EXPECT_EQ(ReadSaveField(editor_, "a2", 4), "0");
  EXPECT_EQ(WriteSaveField(editor_, "a2", 4, "5"), FieldWrite::kNoSave);
  EXPECT_EQ(ReadFileBytes(path), save);
}

TEST_F(SaveLayoutTest, WritesOnlyTheFourBytesOfTheField) {
  struct Case {
    const char* text;
    const char* bytes;  // null: the field keeps its bytes
    const char* readBack;
  };
  const Case cases[] = {
      {"-1", "\xFF\xFF\xFF\xFF", "-1"},
      {"1000", "\xE8\x03\x00\x00", "1000"},
      {"4294967296", "\x00\x00\x00\x00", "0"},
      {"2147483648", "\x00\x00\x00\x80", "-2147483648"},
      {" 42", "\x2A\x00\x00\x00", "42"},
      {"+7", "\x07\x00\x00\x00", "7"},
      {"abc", "\x00\x00\x00\x00", "0"},
      {"1.5", "\x01\x00\x00\x00", "1"},
      {"\xA3\xB1\xA3\xB2\xA3\xB3", "\x7B\x00\x00\x00", "123"},  // １２３
      {"", nullptr, "12345"},
  };
  const std::string save = MakeSave(SaveRecipe());
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    std::string path = Open(save);
    FieldWrite result = WriteSaveField(editor_, "a2", 4, row.text);
    EXPECT_EQ(result, row.bytes != nullptr ? FieldWrite::kWritten : FieldWrite::kEmptyText);
    EXPECT_EQ(ReadSaveField(editor_, "a2", 4), row.readBack);
    CloseSave(editor_);
    std::string expected = save;
    if (row.bytes != nullptr) expected.replace(0xA2, 4, row.bytes, 4);
    EXPECT_EQ(FirstDifference(ReadFileBytes(path), expected), -1);
  }
}

// A field the file does not hold whole is not written: the file keeps its length and bytes.
TEST_F(SaveLayoutTest, AFieldOutsideTheFileIsNotWritten) {
  const std::string save = MakeSave(SaveRecipe());
  const std::size_t lengths[] = {0x5D5 + 3, 0x5D5 + 1, 0x5D5, 0x5D5 - 10, 3, 0};
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    std::string path = Open(save.substr(0, length));
    EXPECT_EQ(WriteSaveField(editor_, "5d5", 4, "99"), FieldWrite::kOutsideFile);
    EXPECT_EQ(FileLength(editor_.saveFile), static_cast<std::int32_t>(length));
    CloseSave(editor_);
    EXPECT_EQ(ReadFileBytes(path), save.substr(0, length));
  }
}

TEST_F(SaveLayoutTest, AWriteTheSystemRefusesIsReported) {
  const std::string save = MakeSave(SaveRecipe());
  std::string path = Open(save);
  FileSystemScript script;
  script.failWrite = 1;
  {
    ScriptedFileSystem failing(script);
    EXPECT_EQ(WriteSaveField(editor_, "a2", 4, "7"), FieldWrite::kFailed);
  }
  EXPECT_EQ(WriteSaveField(editor_, "a2", 4, "7"), FieldWrite::kWritten);
}

// --- the bag anchor -----------------------------------------------------------------

TEST_F(SaveLayoutTest, FindsTheZeroAfterTheFourthMarker) {
  struct Case {
    const char* name;
    SaveRecipe recipe;
  };
  std::vector<Case> cases(5);
  cases[0].name = "as generated";
  cases[1].name = "an empty bag";
  cases[1].recipe.bag.clear();
  cases[2].name = "the bag 3 MiB in, past several read blocks";
  cases[2].recipe.dataBeforeBag = 3 << 20;
  cases[3].name = "three markers";
  cases[3].recipe.markers = 3;
  cases[4].name = "no marker";
  cases[4].recipe.markers = 0;
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SaveFacts facts;
    std::string save = MakeSave(row.recipe, &facts);
    Open(save);
    EXPECT_EQ(FindBagAnchor(editor_), facts.anchor);
    ExpectEveryFilterFinds(ModelAnchor(save));
    CloseSave(editor_);
  }
}

// Markers placed by hand: across the boundaries of the search's reads, back to back, and
// at the very end of the file; among near misses of two kinds: every byte the marker's
// first, and the first and fifth bytes in place every five bytes.
TEST_F(SaveLayoutTest, FindsMarkersWhereverTheyLie) {
  const std::string marker("\x05\x00\x00\x00None", 8);
  struct Case {
    const char* name;
    std::vector<std::size_t> positions;
    std::size_t length;
  };
  const std::size_t piece = kBagSearchPieceSize;
  const Case cases[] = {
      {"the fourth across the boundary", {10, 100, 1000, piece - 4}, piece + 100},
      {"the fourth starting right at the boundary", {10, 100, 1000, piece}, piece + 100},
      {"the fourth ending right at the boundary", {10, 100, 1000, piece - 8}, piece + 100},
      {"the fourth one byte short of the boundary", {10, 100, 1000, piece - 7}, piece + 100},
      {"the third across the boundary", {10, 100, piece - 3, piece + 50}, piece + 100},
      {"one across each of three boundaries", {10, piece - 1, 2 * piece - 5, 3 * piece - 7}, 3 * piece + 3},
      {"the file a piece and a few bytes", {0, 8, 16, piece - 2}, piece + 6},
      {"back to back", {0, 8, 16, 24}, 200},
      {"the fourth ending the file", {0, 50, 90, 192}, 200},
      {"the fourth cut by the end of the file", {0, 50, 90, 193}, 200},
      {"the fourth in the file's last bytes past whole vectors", {0, 9, 20, 83}, 91},
  };
  const std::string fillers[] = {std::string(1, '\x05'), std::string("\x05\x00\x00\x00N", 5)};
  for (const std::string& filler : fillers) {
    for (const Case& row : cases) {
      SCOPED_TRACE(std::string(row.name) + (filler.size() == 1 ? ", first bytes" : ", first and fifth bytes"));
      std::string bytes;
      while (bytes.size() < row.length) bytes += filler;
      bytes.resize(row.length);
      for (std::size_t position : row.positions) {
        std::size_t fits = std::min(marker.size(), row.length - position);
        bytes.replace(position, fits, marker, 0, fits);
      }
      Open(bytes);
      ExpectEveryFilterFinds(ModelAnchor(bytes));
      CloseSave(editor_);
    }
  }
}

// A read that fails anywhere leaves the search unsure; the last read is the one that ends
// the file.
TEST_F(SaveLayoutTest, SearchTellsAFailedRead) {
  std::string save(3 * static_cast<std::size_t>(kBagSearchPieceSize) + 10, '\0');
  Open(save);
  const int reads = 4;
  for (int failing = 1; failing <= reads + 1; ++failing) {
    SCOPED_TRACE(failing);
    FileSystemScript script;
    script.failRead = failing;
    ScriptedFileSystem scripted(script);
    BagAnchorSearch search = SearchBagAnchor(editor_);
    EXPECT_EQ(search.anchor, kNoBagAnchor);
    EXPECT_EQ(search.readWholeFile, failing > reads);
  }
}

TEST_F(SaveLayoutTest, MarkerNeedsItsLengthAndItsText) {
  // Five bytes of length but "Nonf", a length of 6, and a length whose high bytes are set.
  std::string bytes = std::string("\x05\x00\x00\x00Nonf", 8) + std::string("\x06\x00\x00\x00None", 8) +
                      std::string("\x05\x00\x01\x00None", 8);
  for (int i = 0; i < 3; ++i) bytes += std::string("\x05\x00\x00\x00None", 8) + "\0";
  Open(bytes);
  ExpectEveryFilterFinds(kNoBagAnchor);
}

// --- counting records ---------------------------------------------------------------

TEST_F(SaveLayoutTest, CountsTheRecordsUpToTheFirstOtherStride) {
  struct Case {
    const char* name;
    std::vector<int> rows;
    bool otherData;
    std::size_t cutAfterBag;  // bytes of the bag kept; 0: all
    std::int32_t count;
  };
  const Case cases[] = {
      {"three, then other data", {4, 0, 9}, true, 0, 3},
      {"none", {}, true, 0, 0},
      {"fourteen, then the end of the file", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, false, 0, 14},
      {"the file ends inside the third record", {1, 2, 3}, false, 2 * 50 + 10, 3},
      {"the file ends inside the third record's mark", {1, 2, 3}, false, 2 * 50 + 3, 2},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    SaveRecipe recipe;
    recipe.bag = CatalogueBag(row.rows);
    recipe.otherDataAfterBag = row.otherData;
    SaveFacts facts;
    std::string save = MakeSave(recipe, &facts);
    if (row.cutAfterBag != 0) save.resize(static_cast<std::size_t>(facts.anchor) + row.cutAfterBag);
    Open(save);
    EXPECT_EQ(CountBagRecords(editor_, FindBagAnchor(editor_)), row.count);
    EXPECT_EQ(CountBagRecords(editor_, FindBagAnchor(editor_)), ModelRecordCount(save, facts.anchor));
    CloseSave(editor_);
  }
}

// The second record's id is one character short: it is counted, since its stride still
// starts with the mark, but the one after it no longer lies on a stride.
TEST_F(SaveLayoutTest, RecordsAfterOneOfAnotherSizeAreNotCounted) {
  SaveRecipe recipe;
  recipe.bag = {{1, "E0303002"}, {2, "E020001"}, {3, "E0101086"}};
  Open(MakeSave(recipe));
  EXPECT_EQ(CountBagRecords(editor_, FindBagAnchor(editor_)), 2);
}

TEST_F(SaveLayoutTest, CountsBagsLongerThanOneReadBlock) {
  SaveRecipe recipe;
  recipe.bag.assign(25000, SaveBagEntry{5, "E0102063"});
  SaveFacts facts;
  Open(MakeSave(recipe, &facts));
  EXPECT_EQ(CountBagRecords(editor_, static_cast<std::int32_t>(facts.anchor)), 25000);
}

TEST_F(SaveLayoutTest, FirstStrideWithoutTheMarkCountsNone) {
  std::string save = MakeSave(SaveRecipe());
  std::int64_t anchor = ModelAnchor(save);
  save[static_cast<std::size_t>(anchor) + 1] = '\x08';
  Open(save);
  EXPECT_EQ(CountBagRecords(editor_, static_cast<std::int32_t>(anchor)), 0);
}

// --- records and tables -------------------------------------------------------------

TEST_F(SaveLayoutTest, TablesHoldTheirConstants) {
  const std::uint32_t prefix[] = {0x00000900, 0x67614200, 0x6D657449, 0x000C0073,
                                  0x74530000, 0x6F725072, 0x74726570, 0x000D0079};
  ASSERT_EQ(ArrayElementCount(editor_.bagRecordPrefix), 8u);
  ASSERT_EQ(ArrayElementCount(editor_.itemCatalogue), 28u);
  EXPECT_EQ(std::memcmp(ArrayElements(editor_.bagRecordPrefix), prefix, sizeof prefix), 0);
  std::uint32_t firstId[2];
  std::memcpy(firstId, ArrayElements(editor_.itemCatalogue), sizeof firstId);
  EXPECT_EQ(firstId[0], 0x30333045u);
  EXPECT_EQ(firstId[1], 0x32303032u);
}

TEST_F(SaveLayoutTest, TablesStartZeroFilled) {
  SaveEditor fresh;
  AllocateItemTables(fresh);
  for (void* table : {fresh.bagRecordPrefix, fresh.itemCatalogue}) {
    const unsigned char* words = ArrayElements(table);
    std::size_t bytes = static_cast<std::size_t>(ArrayElementCount(table)) * 4;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(words), bytes), std::string(bytes, '\0'));
  }
  FreeItemTables(fresh);
  EXPECT_EQ(fresh.bagRecordPrefix, nullptr);
}

TEST_F(SaveLayoutTest, RecordOfRowZeroIsTheDocumentedBytes) {
  const unsigned char expected[kBagRecordSize] = {
      0x09, 0x00, 0x00, 0x00, 0x42, 0x61, 0x67, 0x49, 0x74, 0x65, 0x6D, 0x73, 0x00, 0x0C, 0x00, 0x00, 0x00,
      0x53, 0x74, 0x72, 0x50, 0x72, 0x6F, 0x70, 0x65, 0x72, 0x74, 0x79, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x09, 0x00, 0x00, 0x00, 0x45, 0x30, 0x33, 0x30, 0x32, 0x30, 0x30, 0x32, 0x00};
  BagRecord record = MakeBagRecord(editor_, 0);
  EXPECT_EQ(std::memcmp(record.data(), expected, sizeof expected), 0);
}

TEST_F(SaveLayoutTest, EveryRowBuildsTheRecordTheGameWrites) {
  for (int row = 0; row < kItemCount; ++row) {
    SCOPED_TRACE(row);
    BagRecord record = MakeBagRecord(editor_, row);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()), record.size()),
              BagRecordBytes(SaveBagEntry{row, kCatalogueIds[row]}));
    BagRecord inserted = MakeInsertedRecord(editor_, row);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(inserted.data()), inserted.size()), ModelInsertedBytes(row));
  }
}

TEST_F(SaveLayoutTest, ReadsRecordsForShowing) {
  SaveRecipe recipe;
  recipe.bag = {{13, "E0002061"}, {-2, "ABCDEFGH"}};
  recipe.otherDataAfterBag = false;
  SaveFacts facts;
  std::string save = MakeSave(recipe, &facts);
  save.resize(save.size() - 5);  // the last id loses its end
  Open(save);
  auto anchor = static_cast<std::int32_t>(facts.anchor);
  BagRecordView first = ReadBagRecord(editor_, anchor, 0);
  EXPECT_TRUE(first.hasIndex);
  EXPECT_EQ(first.index, 13);
  EXPECT_EQ(first.id, "E0002061");
  BagRecordView second = ReadBagRecord(editor_, anchor, 1);
  EXPECT_EQ(second.index, -2);
  EXPECT_EQ(second.id, "ABCD");
  BagRecordView beyond = ReadBagRecord(editor_, anchor, 2);
  EXPECT_FALSE(beyond.hasIndex);
  EXPECT_EQ(beyond.id, "");
}

// The item window selects the rows of what the bag holds and names each record; one the
// catalogue does not know, or whose id the file cuts short, is no row.
TEST_F(SaveLayoutTest, BagRowsNameEachRecordByItsCatalogueRow) {
  SaveRecipe recipe;
  recipe.bag = {{13, "E0002061"}, {3, "ZZZZZZZZ"}, {0, "E0302002"}, {0, "E0302002"}};
  SaveFacts facts;
  Open(MakeSave(recipe, &facts));
  EXPECT_EQ(BagRows(editor_), (std::vector<int>{13, -1, 0, 0}));
  EXPECT_EQ(CatalogueRowOf("E0002061"), 13);
  EXPECT_EQ(CatalogueRowOf("E000206"), -1);
  EXPECT_EQ(CatalogueRowOf(""), -1);

  recipe.bag = {};
  Open(MakeSave(recipe, &facts));
  EXPECT_TRUE(BagRows(editor_).empty());
}

}  // namespace
