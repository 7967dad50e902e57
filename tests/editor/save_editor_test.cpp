// The save editing workflow on generated saves: states, loading with the not-joined rule,
// storing, and replacing the bag.
#include <gtest/gtest.h>

#include <algorithm>

#include "editor/save_editor.h"
#include "tests/editor/save_model.h"
#include "tests/editor/save_test_support.h"

namespace {

const char kNotJoined[] = "\xC8\xCB\xCE\xEF\xCE\xB4\xB3\xF6\xB3\xA1";  // 人物未出场

class SaveEditorTest : public SaveTest {
 protected:
  SaveRecipe WithLevels(std::int32_t money, std::int32_t first, std::int32_t second, std::int32_t third,
                        std::int32_t fourth) {
    SaveRecipe recipe;
    recipe.money = money;
    recipe.levels = {{first, second, third, fourth}};
    return recipe;
  }
};

// --- states -------------------------------------------------------------------------

TEST_F(SaveEditorTest, StatesFollowOpenStoreAndClose) {
  std::string path = Put("save.bin", MakeSave(SaveRecipe()));
  EXPECT_EQ(editor_.state, SaveState::kNone);
  EXPECT_FALSE(OpenSave(editor_, PathIn("missing.bin").c_str()).opened);
  EXPECT_EQ(editor_.state, SaveState::kNone);
  EXPECT_TRUE(OpenSave(editor_, path.c_str()).opened);
  EXPECT_EQ(editor_.state, SaveState::kOpen);
  EXPECT_TRUE(IsSaveOpen(editor_));
  SaveFields(editor_, {{"", "", "", "", ""}});
  EXPECT_EQ(editor_.state, SaveState::kClosed);
  EXPECT_FALSE(IsSaveOpen(editor_));
  EXPECT_TRUE(OpenSave(editor_, path.c_str()).opened);
  CloseSave(editor_);
  EXPECT_EQ(editor_.state, SaveState::kClosed);
  // A failed open after a closed save leaves none.
  EXPECT_FALSE(OpenSave(editor_, PathIn("missing.bin").c_str()).opened);
  EXPECT_EQ(editor_.state, SaveState::kNone);
}

// A save held before is closed when another is opened, not left open.
TEST_F(SaveEditorTest, OpeningAnotherSaveClosesThePreviousFile) {
  std::string first = Put("first.bin", MakeSave(SaveRecipe()));
  std::string second = Put("second.bin", MakeSave(SaveRecipe()));
  ScriptedFileSystem diary;
  ASSERT_TRUE(OpenSave(editor_, first.c_str()).opened);
  int firstFile = editor_.saveFile;
  FileHandle firstHandle = RegisteredFileHandle(firstFile);
  ASSERT_TRUE(OpenSave(editor_, second.c_str()).opened);
  EXPECT_EQ(CheckFileNumber(firstFile), -1);
  std::vector<std::string>& events = ScriptedFileSystem::Script().diary;
  EXPECT_NE(std::find(events.begin(), events.end(), "close " + std::to_string(static_cast<long long>(firstHandle))),
            events.end());
  EXPECT_NE(editor_.saveFile, firstFile);
}

// A file number closed behind the editor's back counts as no save open.
TEST_F(SaveEditorTest, AClosedFileNumberIsNoSave) {
  Open(MakeSave(SaveRecipe()));
  FileClose(editor_.saveFile);
  EXPECT_FALSE(IsSaveOpen(editor_));
  EXPECT_EQ(ReadSaveField(editor_, "a2", 4), "0");
  EXPECT_EQ(AddItems(editor_, Rows({1})), AddItemsResult::kNoSave);
}

// Offsets are 32-bit: a save of 2 GiB or more is refused at the open, before any backup,
// and a length past 4 GiB must not wrap to a small one.
TEST_F(SaveEditorTest, ASaveOf2GiBOrMoreIsRefusedAtTheOpen) {
  const std::int64_t kTwoGiB = std::int64_t{1} << 31;
  struct Case {
    const char* name;
    std::int64_t length;
  };
  const Case cases[] = {
      {"exactly 2 GiB", kTwoGiB},
      {"4 GiB and a save's length, which wraps to the save's", (std::int64_t{1} << 32) + 4000},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    std::string path = PutSparse("Save001.bin", MakeSave(SaveRecipe()), row.length);
    // Should the open take it, its copy stops at a "full disk" rather than write gigabytes.
    FileSystemScript script;
    script.diskLimit = 1 << 20;
    ScriptedFileSystem scripted(script);
    OpenSaveResult opened = OpenSave(editor_, path.c_str());
    EXPECT_FALSE(opened.opened);
    EXPECT_TRUE(opened.tooLarge);
    EXPECT_FALSE(opened.backupMade);
    EXPECT_EQ(editor_.state, SaveState::kNone);
    EXPECT_FALSE(FileExists(editor_.backupFolder + "Save001.bin"));
    EXPECT_EQ(LengthOf(path), row.length);
  }
}

TEST_F(SaveEditorTest, ALookAtASaveIsRefusedFrom2GiBOn) {
  struct Case {
    std::int64_t length;
    bool opens;
  };
  const Case cases[] = {
      {(std::int64_t{1} << 31) - 1, true},
      {std::int64_t{1} << 31, false},
      {(std::int64_t{1} << 32) + 4000, false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.length);
    std::string path = PutSparse("Save001.bin", MakeSave(SaveRecipe()), row.length);
    OpenSaveResult opened = OpenSaveForReading(editor_, path.c_str());
    EXPECT_EQ(opened.opened, row.opens);
    EXPECT_EQ(opened.tooLarge, !row.opens);
    EXPECT_EQ(IsSaveOpen(editor_), row.opens);
    if (row.opens) {
      EXPECT_EQ(FileLength(editor_.saveFile), row.length);
    }
    CloseSave(editor_);
  }
}

// --- loading ------------------------------------------------------------------------

TEST_F(SaveEditorTest, LoadAppliesTheNotJoinedRuleToTheLastThreeLevels) {
  struct Case {
    SaveRecipe recipe;
    std::array<const char*, 5> texts;
    std::array<bool, 5> notJoined;
  };
  const Case cases[] = {
      {WithLevels(1000, 10, 100, 99, 0), {{"1000", "10", kNotJoined, "99", "0"}}, {{false, false, true, false, false}}},
      {WithLevels(-1, 100, -1, 120, 2147483647), {{"-1", "100", kNotJoined, kNotJoined, kNotJoined}},
       {{false, false, true, true, true}}},
      {WithLevels(0, -1, 0, 99, 1), {{"0", "-1", "0", "99", "1"}}, {{false, false, false, false, false}}},
  };
  for (const Case& row : cases) {
    Open(MakeSave(row.recipe));
    std::array<LoadedField, 5> fields = LoadFields(editor_);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(fields[i].text, row.texts[i]) << i;
      EXPECT_EQ(fields[i].notJoined, row.notJoined[i]) << i;
    }
    CloseSave(editor_);
  }
}

TEST_F(SaveEditorTest, LoadWithoutASaveGivesZeros) {
  EXPECT_FALSE(OpenSave(editor_, PathIn("missing.bin").c_str()).opened);
  for (const LoadedField& field : LoadFields(editor_)) {
    EXPECT_EQ(field.text, "0");
    EXPECT_FALSE(field.notJoined);
  }
}

// --- storing ------------------------------------------------------------------------

TEST_F(SaveEditorTest, StoreWritesTheFieldsInPlaceAndCloses) {
  std::string save = MakeSave(WithLevels(5, 1, 2, 3, 4));
  std::string path = Open(save);
  SaveFieldsResult result = SaveFields(editor_, {{"99999", "12", "150", "", "-1"}});
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.fields[3], FieldWrite::kEmptyText);
  EXPECT_FALSE(IsSaveOpen(editor_));
  std::string expected = save;
  expected.replace(0xA2, 4, "\x9F\x86\x01\x00", 4);
  expected.replace(0x150, 4, "\x0C\x00\x00\x00", 4);
  expected.replace(0x2D0, 4, "\x96\x00\x00\x00", 4);  // storing applies no range rule
  expected.replace(0x5D5, 4, "\xFF\xFF\xFF\xFF", 4);
  EXPECT_EQ(FirstDifference(ReadFileBytes(path), expected), -1);
  // The next load flags the level of 150.
  Open(expected);
  std::array<LoadedField, 5> fields = LoadFields(editor_);
  EXPECT_TRUE(fields[2].notJoined);
  EXPECT_TRUE(fields[4].notJoined);
}

// "人物未出场" holds no number: storing it keeps the field's bytes
// rather than storing the 0 that the text would give.
TEST_F(SaveEditorTest, StoringTheNotJoinedTextKeepsTheField) {
  std::string save = MakeSave(WithLevels(5, 1, 120, -7, 100));
  std::string path = Open(save);
  std::array<LoadedField, 5> fields = LoadFields(editor_);
  SaveFieldsResult result = SaveFields(editor_, {{"6", fields[1].text.c_str(), fields[2].text.c_str(),
                                                  fields[3].text.c_str(), fields[4].text.c_str()}});
  EXPECT_TRUE(result.Succeeded());
  EXPECT_EQ(result.fields[2], FieldWrite::kNotJoined);
  std::string expected = save;
  expected.replace(0xA2, 4, "\x06\x00\x00\x00", 4);
  EXPECT_EQ(FirstDifference(ReadFileBytes(path), expected), -1);
}

TEST_F(SaveEditorTest, ASecondStoreChangesNothing) {
  std::string path = Open(MakeSave(SaveRecipe()));
  SaveFields(editor_, {{"1", "2", "3", "4", "5"}});
  std::string stored = ReadFileBytes(path);
  SaveFieldsResult second = SaveFields(editor_, {{"9", "9", "9", "9", "9"}});
  EXPECT_FALSE(second.saveWasOpen);
  EXPECT_FALSE(second.Succeeded());
  EXPECT_EQ(second.fields[0], FieldWrite::kNoSave);
  EXPECT_EQ(ReadFileBytes(path), stored);
}

TEST_F(SaveEditorTest, StoreReportsFieldsItCouldNotWrite) {
  // A field beyond the end refuses the whole store: the fields before it are not written.
  std::string save = MakeSave(SaveRecipe()).substr(0, 0x453 + 2);  // ends inside the third level
  std::string path = Open(save);
  EXPECT_FALSE(SaveHoldsAllFields(editor_));
  SaveFieldsResult result = SaveFields(editor_, {{"1", "2", "3", "4", "5"}});
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.fields[2], FieldWrite::kNotWritten);
  EXPECT_EQ(result.fields[3], FieldWrite::kOutsideFile);
  EXPECT_EQ(result.fields[4], FieldWrite::kOutsideFile);
  EXPECT_EQ(FirstDifference(ReadFileBytes(path), save), -1);

  Open(MakeSave(SaveRecipe()));
  FileSystemScript script;
  script.failWrite = 3;  // the first write is the journal's
  ScriptedFileSystem failing(script);
  result = SaveFields(editor_, {{"1", "2", "3", "4", "5"}});
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.fields[0], FieldWrite::kWritten);
  EXPECT_EQ(result.fields[1], FieldWrite::kFailed);
  EXPECT_EQ(result.fields[2], FieldWrite::kWritten);
}

// Texts as the window passes them: null for a box left as the open showed it.
TEST_F(SaveEditorTest, TypedTextsAreStoredOnlyAsWholeNumbersInRange) {
  const char* const kFullWidth123 = "\xA3\xB1\xA3\xB2\xA3\xB3";           // １２３
  const char* const kFullWidthMinus5 = "\xA3\xAD\xA3\xB5";                  // －５
  const char* const kFullWidthPlus7 = "\xA3\xAB" "7";                        // ＋7
  struct Row {
    const char* name;
    std::array<const char*, kSaveFieldCount> texts;
    int refused;                       // the box named, or -1: stored
    std::array<std::int64_t, kSaveFieldCount> stored;  // the fields afterwards
  };
  // The save: money 5000, levels 30, 20, 150 (not joined), 10.
  const Row rows[] = {
      {"plain numbers", {{"123456", "99", "0", nullptr, "1"}}, -1, {{123456, 99, 0, 150, 1}}},
      {"full-width digits and signs", {{kFullWidth123, kFullWidthPlus7, "+8", nullptr, nullptr}}, -1,
       {{123, 7, 8, 150, 10}}},
      {"the largest money", {{"2147483647", nullptr, nullptr, nullptr, nullptr}}, -1, {{2147483647, 30, 20, 150, 10}}},
      {"money past it", {{"2147483648", nullptr, nullptr, nullptr, nullptr}}, 0, {{5000, 30, 20, 150, 10}}},
      {"money that would wrap", {{"99999999999", nullptr, nullptr, nullptr, nullptr}}, 0, {{5000, 30, 20, 150, 10}}},
      {"letters", {{"abc", nullptr, nullptr, nullptr, nullptr}}, 0, {{5000, 30, 20, 150, 10}}},
      {"an emptied box", {{nullptr, "", nullptr, nullptr, nullptr}}, 1, {{5000, 30, 20, 150, 10}}},
      {"a space inside", {{"1 2", nullptr, nullptr, nullptr, nullptr}}, 0, {{5000, 30, 20, 150, 10}}},
      {"negative money", {{kFullWidthMinus5, nullptr, nullptr, nullptr, nullptr}}, 0, {{5000, 30, 20, 150, 10}}},
      // A level outside 0..99 would take a joined character out of the party.
      {"a joined level of -1", {{"7", nullptr, "-1", nullptr, nullptr}}, 2, {{5000, 30, 20, 150, 10}}},
      {"a joined level of 100", {{"7", nullptr, nullptr, nullptr, "100"}}, 4, {{5000, 30, 20, 150, 10}}},
      {"the first level past 99", {{nullptr, "100", nullptr, nullptr, nullptr}}, 1, {{5000, 30, 20, 150, 10}}},
      {"a later box refuses the earlier ones too", {{"1", "2", "3", nullptr, "x"}}, 4, {{5000, 30, 20, 150, 10}}},
      // The not-joined box shows 人物未出场, disabled: its level stays whatever it is.
      {"the not-joined box as shown", {{"1", nullptr, nullptr, kNotJoined, "2"}}, -1, {{1, 30, 20, 150, 2}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string path = Open(MakeSave(WithLevels(5000, 30, 20, 150, 10)), "typed.bin");
    SaveFieldsResult result = SaveFields(editor_, row.texts, FieldTexts::kChecked);
    EXPECT_EQ(result.refusedField, row.refused);
    EXPECT_EQ(result.Succeeded(), row.refused < 0);
    // A refused store leaves the save open for the box to be mended.
    EXPECT_EQ(IsSaveOpen(editor_), row.refused >= 0);
    CloseSave(editor_);
    OpenSaveForReading(editor_, path.c_str());
    for (int i = 0; i < kSaveFieldCount; ++i) {
      EXPECT_EQ(ReadSaveField(editor_, kSaveFields[i].offsetText, kSaveFieldWidth), std::to_string(row.stored[i]))
          << kSaveFields[i].name;
    }
    CloseSave(editor_);
  }
}

// A box left as the open showed it keeps the save's bytes, however far out of range.
TEST_F(SaveEditorTest, ABoxLeftAsShownKeepsAnyValue) {
  std::string path = Open(MakeSave(WithLevels(-5, 150, 20, 30, 40)));
  SaveFieldsResult result = SaveFields(editor_, {{nullptr, nullptr, "21", nullptr, nullptr}}, FieldTexts::kChecked);
  EXPECT_TRUE(result.Succeeded());
  OpenSaveForReading(editor_, path.c_str());
  EXPECT_EQ(ReadSaveField(editor_, "a2", 4), "-5");
  EXPECT_EQ(ReadSaveField(editor_, "150", 4), "150");
  EXPECT_EQ(ReadSaveField(editor_, "2d0", 4), "21");
}

// A file that ends inside the last field holds no whole save: a store that would write
// that field writes nothing at all.
TEST_F(SaveEditorTest, ASaveTooShortForOneFieldGetsNothingWritten) {
  std::string save = MakeSave(SaveRecipe()).substr(0, 0x5d5 + 3);
  std::string path = Open(save);
  EXPECT_FALSE(SaveHoldsAllFields(editor_));
  SaveFieldsResult result = SaveFields(editor_, {{"7", nullptr, nullptr, nullptr, "5"}}, FieldTexts::kChecked);
  EXPECT_FALSE(result.Succeeded());
  EXPECT_EQ(result.fields[0], FieldWrite::kNotWritten);
  EXPECT_EQ(result.fields[4], FieldWrite::kOutsideFile);
  EXPECT_EQ(FirstDifference(ReadFileBytes(path), save), -1);

  Open(MakeSave(SaveRecipe()));
  EXPECT_TRUE(SaveHoldsAllFields(editor_));
}

// The same rule reads the command line's numbers and the window's boxes.
TEST(WholeNumbers, AreReadAsTheCommandLineReadsThem) {
  struct Row {
    const char* text;
    bool number;
    std::int64_t value;
  };
  const Row rows[] = {
      {"0", true, 0},          {"+12", true, 12},        {"-12", true, -12},
      {"\xA3\xAD\xA3\xB1", true, -1},  // －１
      {"007", true, 7},        {"99999999999999999999", true, 1000000000000000LL},
      {"", false, 0},          {"+", false, 0},          {"1.5", false, 0},
      {" 1", false, 0},        {"1 ", false, 0},         {"0x10", false, 0},
      {"--1", false, 0},       {"\xA3\xB1" "a", false, 0},
  };
  for (const Row& row : rows) {
    std::int64_t value = 0;
    EXPECT_EQ(ReadWholeNumber(row.text, &value), row.number) << row.text;
    if (row.number) {
      EXPECT_EQ(value, row.value) << row.text;
    }
  }
}

// --- replacing the bag --------------------------------------------------------------

std::vector<SaveBagEntry> BagOf(SaveEditor& editor) {
  std::vector<SaveBagEntry> bag;
  std::int32_t anchor = FindBagAnchor(editor);
  for (std::int32_t k = 0, n = CountBagRecords(editor, anchor); k < n; ++k) {
    BagRecordView record = ReadBagRecord(editor, anchor, k);
    bag.push_back({record.index, record.id});
  }
  return bag;
}

std::string Describe(const std::vector<SaveBagEntry>& bag) {
  std::string text;
  for (const SaveBagEntry& entry : bag) text += std::to_string(entry.index) + ":" + entry.id + " ";
  return text;
}

TEST_F(SaveEditorTest, WorkedExamplesOfAddingItems) {
  std::string save = MakeSave(SaveRecipe());
  std::string path = Open(save);
  EXPECT_EQ(AddItems(editor_, Rows({0, 13})), AddItemsResult::kDone);
  EXPECT_EQ(Describe(BagOf(editor_)), "13:E0002061 0:E0302002 ");
  EXPECT_TRUE(IsSaveOpen(editor_));
  EXPECT_EQ(AddItems(editor_, Rows({2})), AddItemsResult::kDone);
  EXPECT_EQ(Describe(BagOf(editor_)), "2:E0200001 ");
  EXPECT_EQ(AddItems(editor_, Rows({})), AddItemsResult::kDone);
  EXPECT_EQ(Describe(BagOf(editor_)), "");
  CloseSave(editor_);
  // Everything but the bag is as it was: the empty bag leaves the file without the three records.
  std::int64_t anchor = ModelAnchor(save);
  std::string expected = save;
  expected.erase(static_cast<std::size_t>(anchor), 3 * 50);
  EXPECT_EQ(FirstDifference(ReadFileBytes(path), expected), -1);
}

TEST_F(SaveEditorTest, TheSameSelectionTwiceLeavesTheSameBag) {
  std::string path = Open(MakeSave(SaveRecipe()));
  ASSERT_EQ(AddItems(editor_, Rows({1, 5, 12})), AddItemsResult::kDone);
  std::string once = ReadFileBytes(path);
  ASSERT_EQ(AddItems(editor_, Rows({1, 5, 12})), AddItemsResult::kDone);
  EXPECT_EQ(ReadFileBytes(path), once);
}

// The one-move replacement leaves exactly the bytes of the delete and the inserts one by one.
TEST_F(SaveEditorTest, AddingItemsEqualsTheStepByStepReplacement) {
  struct Case {
    const char* name;
    SaveRecipe recipe;
    std::int64_t keepAfterAnchor = -1;  // bytes kept after the anchor; -1: the whole file
  };
  std::vector<Case> cases(8);
  cases[0].name = "three records, then other data";
  cases[1].name = "an empty bag";
  cases[1].recipe.bag.clear();
  cases[2].name = "fourteen records, the file ending with them";
  cases[2].recipe.bag = CatalogueBag({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  cases[2].recipe.otherDataAfterBag = false;
  cases[3].name = "forty records, more than any selection";
  cases[3].recipe.bag.assign(40, SaveBagEntry{8, "E0100091"});
  cases[4].name = "the file ends inside the second record";
  cases[4].recipe.otherDataAfterBag = false;
  cases[4].keepAfterAnchor = 75;
  cases[5].name = "the file ends with the anchor's zero";
  cases[5].keepAfterAnchor = 1;
  cases[6].name = "the file ends before the anchor's zero";
  cases[6].keepAfterAnchor = 0;
  cases[7].name = "a large save with the bag 2 MiB in and 3 MiB after it";
  cases[7].recipe.dataBeforeBag = 2 << 20;
  cases[7].recipe.size = 5 << 20;
  const std::array<bool, 14> selections[] = {Rows({}), Rows({7}), Rows({0, 13}), Rows({1, 2, 3, 4, 5}),
                                             Rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})};
  for (const Case& row : cases) {
    SaveFacts facts;
    std::string save = MakeSave(row.recipe, &facts);
    if (row.keepAfterAnchor >= 0) save.resize(static_cast<std::size_t>(facts.anchor + row.keepAfterAnchor));
    for (const std::array<bool, 14>& selected : selections) {
      SCOPED_TRACE(testing::Message() << row.name << ", " << std::count(selected.begin(), selected.end(), true)
                                      << " rows");
      std::string path = Open(save);
      // A bag the file cuts off is told before any edit, then refused and left as it is (the
      // model's answer too).
      EXPECT_EQ(BagIsCut(editor_), ModelBagIsCut(save));
      EXPECT_EQ(AddItems(editor_, selected), ModelBagIsCut(save) ? AddItemsResult::kBagCut : AddItemsResult::kDone);
      CloseSave(editor_);
      EXPECT_EQ(FirstDifference(ReadFileBytes(path), ModelAddItems(save, selected)), -1);
    }
  }
}

// AddItems without a save or a bag changes nothing and says which it was.
TEST_F(SaveEditorTest, AddingItemsWithoutASaveOrABagChangesNothing) {
  EXPECT_EQ(AddItems(editor_, Rows({3})), AddItemsResult::kNoSave);
  std::string save = MakeSave(SaveRecipe());
  std::string path = Open(save);
  SaveFields(editor_, {{"", "", "", "", ""}});
  EXPECT_EQ(AddItems(editor_, Rows({3})), AddItemsResult::kNoSave);
  OpenSave(editor_, path.c_str());
  CloseSave(editor_);
  EXPECT_EQ(AddItems(editor_, Rows({3})), AddItemsResult::kNoSave);
  EXPECT_EQ(ReadFileBytes(path), save);

  for (int markers : {3, 0}) {
    SaveRecipe recipe;
    recipe.markers = markers;
    std::string noBag = MakeSave(recipe);
    std::string noBagPath = Open(noBag, "no-bag.bin");
    EXPECT_EQ(AddItems(editor_, Rows({0, 13})), AddItemsResult::kNoBagAnchor);
    EXPECT_EQ(AddItems(editor_, Rows({})), AddItemsResult::kNoBagAnchor);
    EXPECT_TRUE(IsSaveOpen(editor_));
    CloseSave(editor_);
    EXPECT_EQ(ReadFileBytes(noBagPath), noBag);
  }
}

// A file that ends inside the bag's last record, or right before its ending zero, is refused
// and left as it is, with no backup replaced by an edit that never happened.
TEST_F(SaveEditorTest, AddingItemsToACutBagChangesNothing) {
  SaveRecipe recipe;
  recipe.bag.assign(3, SaveBagEntry{4, "E0102061"});
  const std::string whole = MakeSave(recipe);
  const std::int64_t anchor = ModelAnchor(whole);
  ASSERT_GE(anchor, 0);
  ASSERT_EQ(ModelRecordCount(whole, anchor), 3);
  struct Row {
    const char* name;
    std::int64_t length;
    AddItemsResult expected;
  };
  const Row rows[] = {
      {"without the last record's ending zero", anchor + 150, AddItemsResult::kBagCut},
      {"inside the last record's id", anchor + 140, AddItemsResult::kBagCut},
      {"inside the last record's name", anchor + 110, AddItemsResult::kBagCut},
      {"the bag whole, nothing after it", anchor + 151, AddItemsResult::kDone},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string save = whole.substr(0, static_cast<std::size_t>(row.length));
    std::string path = Open(save, "cut.bin");
    for (auto selected : {Rows({0, 13}), Rows({})}) {
      std::string before = ReadFileBytes(path);
      EXPECT_EQ(AddItems(editor_, selected), row.expected);
      EXPECT_EQ(ReadFileBytes(path), row.expected == AddItemsResult::kDone ? ModelAddItems(before, selected) : before);
    }
    CloseSave(editor_);
  }
}

// A bag that would take the save to 2 GiB is refused before the journal or any write.
TEST_F(SaveEditorTest, AddingItemsPast2GiBIsRefusedBeforeAnyWrite) {
  const std::int64_t kTwoGiB = std::int64_t{1} << 31;
  const std::string save = MakeSave(SaveRecipe());
  std::string path = PutSparse("large.bin", save, kTwoGiB - 100);
  ASSERT_TRUE(OpenSaveForReading(editor_, path.c_str()).opened);
  std::array<bool, kItemCount> all;
  all.fill(true);
  EXPECT_EQ(AddItems(editor_, all), AddItemsResult::kTooLarge);
  CloseSave(editor_);
  EXPECT_EQ(LengthOf(path), kTwoGiB - 100);
  EXPECT_FALSE(FileExists(editor_.backupFolder + ".work" + kSeparator + "large.bin.journal"));
}

TEST_F(SaveEditorTest, AddingItemsReportsAReadFailureAndChangesNothing) {
  std::string save = MakeSave(SaveRecipe());
  std::string path = Open(save);
  FileSystemScript script;
  script.failRead = 1;
  {
    ScriptedFileSystem failing(script);
    EXPECT_EQ(AddItems(editor_, Rows({4})), AddItemsResult::kReadFailed);
  }
  CloseSave(editor_);
  EXPECT_EQ(ReadFileBytes(path), save);
}

}  // namespace
