// The history of kept copies: whose each copy is, the order they were made in whatever the
// clock says, records that reach the disk before their copy counts, and folders of the
// backup folder that are links.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "editor/save_editor.h"
#include "editor/restore.h"
#include "tests/editor/save_test_support.h"

namespace {

class HistoryTest : public SaveTest {
 protected:
  std::string Backup(const std::string& name) const { return editor_.backupFolder + name; }

  // A fresh test folder, as for a test of its own.
  void StartAfresh() {
    CloseSave(editor_);
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    editor_.backupFolder = Folder() + kSeparator + "backup" + kSeparator;
  }

  // Opens the save (its copy made), then stores money in it, which closes it.
  void OpenAndStore(const std::string& path, int money) {
    ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade) << path;
    ASSERT_TRUE(SaveFields(editor_, {{std::to_string(money).c_str(), "", "", "", ""}}).Succeeded());
  }

  std::vector<std::string> KeptContents(const std::string& path) {
    std::vector<std::string> contents;
    for (const KeptCopy& copy : KeptCopies(editor_, path.c_str())) contents.push_back(ReadFileBytes(copy.path));
    return contents;
  }

  // The list a save with `versions` (oldest first, the last the copy of its latest open)
  // must have once its history is full: newest first, twenty, then the first.
  static std::vector<std::string> ExpectedList(const std::vector<std::string>& versions) {
    std::vector<std::string> expected;
    for (std::size_t i = versions.size(); i > 0 && expected.size() < 20; --i) expected.push_back(versions[i - 1]);
    if (expected.back() != versions.front()) expected.push_back(versions.front());
    return expected;
  }

  // Which of `versions` each content is, for a failure message a person can read.
  static std::string Numbered(const std::vector<std::string>& contents, const std::vector<std::string>& versions) {
    std::string text;
    for (const std::string& content : contents) {
      auto at = std::find(versions.begin(), versions.end(), content);
      text += at == versions.end() ? std::string("?") : std::to_string(at - versions.begin());
      text += " ";
    }
    return text;
  }
};

SaveRecipe WithMoney(std::int32_t money) {
  SaveRecipe recipe;
  recipe.money = money;
  return recipe;
}

// Two saves in different folders meet under one backup name: each keeps its own twenty
// copies and its first, lists only its own, and a full history of one prunes nothing of
// the other.
TEST_F(HistoryTest, SavesSharingABackupNameKeepTheirHistoriesApart) {
  const std::string sep(1, kSeparator);
  DirCreate(PathIn("one").c_str());
  DirCreate(PathIn("two").c_str());
  std::string first = Put("one" + sep + "Save001.bin", MakeSave(WithMoney(1)));
  std::string second = Put("two" + sep + "Save001.bin", MakeSave(WithMoney(2)));
  std::vector<std::string> firstVersions, secondVersions;
  for (int round = 0; round < 2; ++round) {
    firstVersions.push_back(ReadFileBytes(first));
    OpenAndStore(first, 100 + round);
  }
  for (int round = 0; round < 25; ++round) {
    secondVersions.push_back(ReadFileBytes(second));
    OpenAndStore(second, 1000 + round);
  }
  secondVersions.push_back(ReadFileBytes(second));
  ASSERT_TRUE(OpenSave(editor_, second.c_str()).backupMade);
  CloseSave(editor_);

  // The backup folder's copy is the second save's now: the first lists only its history.
  EXPECT_EQ(Numbered(KeptContents(first), firstVersions), "1 0 ");
  EXPECT_EQ(Numbered(KeptContents(second), secondVersions), Numbered(ExpectedList(secondVersions), secondVersions));

  // The numbers the first save's list shows are the ones restore takes.
  EXPECT_EQ(RestoreKeptCopy(editor_, first.c_str(), 2), RestoreResult::kRestored);
  EXPECT_TRUE(ReadFileBytes(first) == firstVersions[0]);
  EXPECT_TRUE(ReadFileBytes(second) == secondVersions.back());
}

std::int64_t clockNow = 0;
std::int64_t SetClock() { return clockNow; }

// Names carry the local time of the clock, which can go back: the order of the copies and
// what pruning removes follow the order the copies were made in.
TEST_F(HistoryTest, AClockSetBackNeitherReordersNorPrunesTheNewest) {
  struct Row {
    const char* name;
    std::int64_t step;  // seconds between two opens
    int backAt;         // the open from which the clock is set back
    std::int64_t backBy;
  };
  const std::int64_t kStart = 1780000000;  // a June day of 2026
  const Row rows[] = {
      {"summer time ends half way: an hour back", 600, 12, 3600},
      {"a wrong clock put right after the third open: a year back", 60, 3, 365 * 86400},
      {"every open earlier than the last", -3600, 1000, 0},
      {"the clock stands still", 0, 1000, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StartAfresh();
    editor_.clock = SetClock;
    std::string path = Put("Save001.bin", MakeSave(SaveRecipe()));
    std::vector<std::string> versions;
    for (int round = 0; round < 24; ++round) {
      clockNow = kStart + row.step * round - (round >= row.backAt ? row.backBy : 0);
      versions.push_back(ReadFileBytes(path));
      OpenAndStore(path, 2000 + round);
    }
    versions.push_back(ReadFileBytes(path));
    ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
    CloseSave(editor_);
    EXPECT_EQ(Numbered(KeptContents(path), versions), Numbered(ExpectedList(versions), versions));
  }
}

// A disk with room for a copy and none left for its record: the writes or the flushes of
// the origin records are refused, every other call passes.
FileSystemScript RefusingRecords(bool writes, bool flushes) {
  FileSystemScript script;
  script.onlyNamesHolding = ".origin";
  script.failWrite = writes ? 1 : 0;
  script.failWritesFromThenOn = true;
  script.failFlush = flushes;
  return script;
}

// The record that names the copy's save is flushed before the copy takes its name.
TEST_F(HistoryTest, TheOriginRecordReachesTheDiskBeforeTheCopyCounts) {
  std::string path = Put("Save001.bin", MakeSave(SaveRecipe()));
  OpenAndStore(path, 5);
  ScriptedFileSystem diary;
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  CloseSave(editor_);
  const std::vector<std::string>& events = ScriptedFileSystem::Script().diary;
  auto renamed = std::find(events.begin(), events.end(), "rename to " + Backup("Save001.bin"));
  ASSERT_NE(renamed, events.end());
  auto recordOpened = std::find_if(std::make_reverse_iterator(renamed), events.rend(), [](const std::string& event) {
    return event.rfind("open ", 0) == 0 && event.find(".origin") != std::string::npos;
  });
  ASSERT_NE(recordOpened, events.rend()) << "no record written before the copy took its name";
  std::string handle = recordOpened->substr(recordOpened->rfind(' ') + 1);
  EXPECT_NE(std::find(recordOpened.base(), renamed, "flush " + handle), renamed)
      << "the record was not flushed before the copy took its name";
}

// A copy whose record cannot be written is no copy of its save: the backup fails, and the
// other save of the same backup name keeps its own copy, which restore puts back.
TEST_F(HistoryTest, ACopyWithoutItsRecordIsNotKept) {
  struct Row {
    const char* name;
    bool writes;
    bool flushes;
  };
  const Row rows[] = {
      {"the record's write is refused", true, false},
      {"the record's flush is refused", false, true},
  };
  const std::string sep(1, kSeparator);
  const std::string firstBytes = MakeSave(WithMoney(1)), secondBytes = MakeSave(WithMoney(2));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StartAfresh();
    DirCreate(PathIn("one").c_str());
    DirCreate(PathIn("two").c_str());
    std::string first = Put("one" + sep + "Save001.bin", firstBytes);
    std::string second = Put("two" + sep + "Save001.bin", secondBytes);
    OpenAndStore(first, 77);
    {
      ScriptedFileSystem refusing(RefusingRecords(row.writes, row.flushes));
      OpenSaveResult opened = OpenSave(editor_, second.c_str());
      EXPECT_TRUE(opened.opened);
      EXPECT_FALSE(opened.backupMade);
      CloseSave(editor_);
    }
    const std::vector<std::string> versions = {firstBytes, secondBytes};
    EXPECT_EQ(Numbered(KeptContents(first), versions), "0 ");
    EXPECT_EQ(Numbered(KeptContents(second), versions).find('1'), std::string::npos);
    EXPECT_EQ(RestoreKeptCopy(editor_, first.c_str(), 1), RestoreResult::kRestored);
    EXPECT_TRUE(ReadFileBytes(first) == firstBytes);
    EXPECT_TRUE(ReadFileBytes(second) == secondBytes);
  }
}

// Bytes found after an interrupted edit go into the history only with their record: when it
// cannot be written nothing is kept and the save waits as it is; the next open does both.
TEST_F(HistoryTest, InterruptedBytesWithoutTheirRecordAreNotKept) {
  const std::string original = MakeSave(SaveRecipe());
  const std::string damaged = original.substr(0, original.size() / 2);
  std::string path = Put("Save001.bin", original);
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  ASSERT_EQ(BeginEdit(editor_, "store", {}), EditGuard::kJournalled);
  CloseSave(editor_);
  ASSERT_TRUE(WriteFileBytes(path, damaged));
  {
    ScriptedFileSystem refusing(RefusingRecords(true, false));
    EXPECT_EQ(OpenSave(editor_, path.c_str()).interrupted, InterruptedEdit::kRestoreFailed);
    CloseSave(editor_);
  }
  const std::vector<std::string> versions = {original, damaged};
  EXPECT_TRUE(ReadFileBytes(path) == damaged);
  EXPECT_EQ(Numbered(KeptContents(path), versions), "0 ");

  EXPECT_EQ(OpenSave(editor_, path.c_str()).interrupted, InterruptedEdit::kRolledBack);
  CloseSave(editor_);
  EXPECT_TRUE(ReadFileBytes(path) == original);
  EXPECT_EQ(Numbered(KeptContents(path), versions), "0 1 ");
}

// Bytes found after interrupted edits are kept, marked, and pruned among themselves: they
// push no saved version out, and at most twenty of them stay, the newest.
TEST_F(HistoryTest, InterruptedCopiesArePrunedAmongThemselves) {
  struct Row {
    const char* name;
    int interruptions;
  };
  const Row rows[] = {
      {"twelve unfinished changes after twenty versions", 12},
      {"more unfinished changes than the history keeps", 23},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StartAfresh();
    std::string path = Put("Save001.bin", MakeSave(SaveRecipe()));
    std::vector<std::string> versions;
    for (int round = 0; round < 20; ++round) {
      versions.push_back(ReadFileBytes(path));
      OpenAndStore(path, 3000 + round);
    }
    versions.push_back(ReadFileBytes(path));
    const std::string saved = versions.back();
    std::vector<std::string> damaged;
    for (int cycle = 0; cycle < row.interruptions; ++cycle) {
      ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
      ASSERT_EQ(BeginEdit(editor_, "store", {}), EditGuard::kJournalled);
      CloseSave(editor_);
      damaged.push_back(saved.substr(0, saved.size() / 2 + static_cast<std::size_t>(cycle)));
      ASSERT_TRUE(WriteFileBytes(path, damaged.back()));
      ASSERT_EQ(OpenSave(editor_, path.c_str()).interrupted, InterruptedEdit::kRolledBack);
      CloseSave(editor_);
      ASSERT_TRUE(ReadFileBytes(path) == saved);
    }

    std::vector<KeptCopy> copies = KeptCopies(editor_, path.c_str());
    ASSERT_FALSE(copies.empty());
    EXPECT_FALSE(copies.front().interrupted);
    EXPECT_TRUE(ReadFileBytes(copies.front().path) == saved);
    std::vector<std::string> real, unfinished;
    for (const KeptCopy& copy : copies) (copy.interrupted ? unfinished : real).push_back(ReadFileBytes(copy.path));
    EXPECT_EQ(Numbered(real, versions), Numbered(ExpectedList(versions), versions));
    std::vector<std::string> newestDamaged(damaged.rbegin(), damaged.rend());
    newestDamaged.resize(std::min<std::size_t>(newestDamaged.size(), 20));
    EXPECT_EQ(Numbered(unfinished, damaged), Numbered(newestDamaged, damaged));
  }
}

// A save whose backup name would be one of the backup folder's own folders gets no copy and
// writes nothing; the other saves' copies and histories go on as before.
TEST_F(HistoryTest, ABackupNameOfTheFolderItselfIsRefused) {
#ifdef _WIN32
  const char* const rows[] = {"history", ".work", "HISTORY", ".Work"};
#else
  const char* const rows[] = {"history", ".work"};
#endif
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    StartAfresh();
    std::string other = Put("Save001.bin", MakeSave(WithMoney(1)));
    OpenAndStore(other, 2);
    std::string named = Put(row, MakeSave(WithMoney(7)));
    const std::string namedBytes = ReadFileBytes(named);
    std::vector<std::string> before;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(editor_.backupFolder)) {
      before.push_back(entry.path().string());
    }

    OpenSaveResult opened = OpenSave(editor_, named.c_str());
    EXPECT_TRUE(opened.opened);
    EXPECT_FALSE(opened.backupMade);
    EXPECT_EQ(opened.reservedName, row);
    CloseSave(editor_);
    EXPECT_TRUE(KeptCopies(editor_, named.c_str()).empty());
    EXPECT_NE(RestoreKeptCopy(editor_, named.c_str(), 1), RestoreResult::kRestored);
    EXPECT_TRUE(ReadFileBytes(named) == namedBytes);
    std::vector<std::string> after;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(editor_.backupFolder)) {
      after.push_back(entry.path().string());
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);

    const std::string stored = ReadFileBytes(other);
    OpenAndStore(other, 3);
    ASSERT_TRUE(OpenSave(editor_, other.c_str()).backupMade);
    CloseSave(editor_);
    EXPECT_EQ(KeptContents(other).size(), 3u);
    EXPECT_TRUE(KeptContents(other)[1] == stored);
  }
}

// A file where one of the backup folder's own folders belongs, as an older build could leave
// one under a save's backup name: every save's backup fails and names it, and nothing is
// written.
TEST_F(HistoryTest, AFileWhereAnOwnFolderBelongsIsNamed) {
  const char* const rows[] = {"history", ".work"};
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    StartAfresh();
    std::string path = Put("Save001.bin", MakeSave(WithMoney(1)));
    std::filesystem::create_directories(editor_.backupFolder);
    std::string planted = Backup(row);
    std::filesystem::remove_all(planted);
    ASSERT_TRUE(WriteFileBytes(planted, "an old copy"));
    const std::string bytes = ReadFileBytes(path);
    for (int open = 0; open < 2; ++open) {
      OpenSaveResult opened = OpenSave(editor_, path.c_str());
      EXPECT_TRUE(opened.opened);
      EXPECT_FALSE(opened.backupMade);
      EXPECT_EQ(opened.fileForFolder, planted);
      CloseSave(editor_);
    }
    EXPECT_TRUE(ReadFileBytes(path) == bytes);
    EXPECT_TRUE(ReadFileBytes(planted) == "an old copy");
    EXPECT_FALSE(std::filesystem::exists(Backup("Save001.bin")));
  }
}

#ifndef _WIN32
// The working folder and the history inside the backup folder, or the history's records,
// planted as links to a folder elsewhere: nothing is written through them, the backup fails
// and says which folder is a link, and the copy kept before stays.
TEST_F(HistoryTest, FoldersOfTheBackupFolderThatAreLinksAreNotUsed) {
  const char* const rows[] = {".work", "history", "history/.origin"};
  const std::string original = MakeSave(SaveRecipe());
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    StartAfresh();
    std::string path = Put("Save001.bin", original);
    OpenAndStore(path, 5);
    const std::string stored = ReadFileBytes(path);
    std::string elsewhere = PathIn("elsewhere");
    std::filesystem::create_directories(elsewhere);
    std::string planted = Backup(row);
    std::filesystem::remove_all(planted);
    std::filesystem::create_directories(std::filesystem::path(planted).parent_path());
    ASSERT_EQ(symlink(elsewhere.c_str(), planted.c_str()), 0);

    OpenSaveResult opened = OpenSave(editor_, path.c_str());
    EXPECT_TRUE(opened.opened);
    EXPECT_FALSE(opened.backupMade);
    EXPECT_EQ(opened.linkedFolder, planted);
    CloseSave(editor_);
    EXPECT_NE(RestoreKeptCopy(editor_, path.c_str(), 1), RestoreResult::kRestored);

    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_TRUE(ReadFileBytes(path) == stored);
    EXPECT_TRUE(ReadFileBytes(Backup("Save001.bin")) == original);
  }
}
#endif

}  // namespace
