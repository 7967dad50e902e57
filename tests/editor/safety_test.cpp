// Nothing of a save is lost: the backup made from the open file, the history of copies,
// the journal that rolls an unfinished edit back, and a sweep that fails every call of the
// file system in turn during an open, a store and an add.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "editor/content_hash.h"
#include "editor/save_editor.h"
#include "editor/restore.h"
#include "tests/editor/save_model.h"
#include "tests/editor/save_test_support.h"

namespace {

// Fails the Nth call of any routine of the seam (counting from 1), once or from then on.
// A failing write writes half of what it was given first, as a full disk does.
struct FaultPlan {
  int failAt = 0;  // 0: none
  bool persistent = false;
  int calls = 0;
  bool Fails() {
    ++calls;
    return failAt != 0 && (calls == failAt || (persistent && calls > failAt));
  }
};

FaultPlan& Plan() {
  static FaultPlan plan;
  return plan;
}

const FileSystem& Platform() { return PlatformFileSystem(); }

FileHandle FaultyOpen(const char* name, int mode, int share) {
  return Plan().Fails() ? kNoFileHandle : Platform().open(name, mode, share);
}
bool FaultyRead(FileHandle file, void* buffer, std::size_t count, std::size_t* got) {
  return !Plan().Fails() && Platform().read(file, buffer, count, got);
}
bool FaultyWrite(FileHandle file, const void* buffer, std::size_t count) {
  if (!Plan().Fails()) return Platform().write(file, buffer, count);
  Platform().write(file, buffer, count / 2);
  return false;
}
bool FaultySeek(FileHandle file, std::int64_t offset, SeekOrigin origin, std::int64_t* position) {
  return !Plan().Fails() && Platform().seek(file, offset, origin, position);
}
bool FaultyLength(FileHandle file, std::int64_t* length) { return !Plan().Fails() && Platform().length(file, length); }
bool FaultySetLength(FileHandle file, std::int64_t length) {
  return !Plan().Fails() && Platform().setLength(file, length);
}
// No power is lost here: a flush that really reached the disk would add only time.
bool FaultyFlush(FileHandle) { return !Plan().Fails(); }
bool FaultyCreateDirectory(const char* path) { return !Plan().Fails() && Platform().createDirectory(path); }
bool FaultyCopy(const char* from, const char* to) { return !Plan().Fails() && Platform().copyFile(from, to); }
bool FaultyRename(const char* from, const char* to) { return !Plan().Fails() && Platform().renameFile(from, to); }
bool FaultyRemove(const char* path) { return !Plan().Fails() && Platform().removeFile(path); }
bool FaultyMakeOrdinary(const char* path) { return !Plan().Fails() && Platform().makeOrdinary(path); }
bool FaultyList(const char* folder, FolderEntryVisitor each, void* context) {
  return !Plan().Fails() && Platform().listFolder(folder, each, context);
}

class FaultyFileSystem {
 public:
  FaultyFileSystem(int failAt, bool persistent) : table_(Platform()) {
    Plan() = FaultPlan{failAt, persistent, 0};
    table_.open = FaultyOpen;
    table_.read = FaultyRead;
    table_.write = FaultyWrite;
    table_.seek = FaultySeek;
    table_.length = FaultyLength;
    table_.setLength = FaultySetLength;
    table_.flush = FaultyFlush;
    table_.createDirectory = FaultyCreateDirectory;
    table_.copyFile = FaultyCopy;
    table_.renameFile = FaultyRename;
    table_.removeFile = FaultyRemove;
    table_.makeOrdinary = FaultyMakeOrdinary;
    table_.listFolder = FaultyList;
    previous_ = UseFileSystem(&table_);
  }
  ~FaultyFileSystem() { UseFileSystem(previous_); }
  FaultyFileSystem(const FaultyFileSystem&) = delete;
  FaultyFileSystem& operator=(const FaultyFileSystem&) = delete;

 private:
  FileSystem table_;
  const FileSystem* previous_;
};

std::string HashOf(const std::string& bytes, std::size_t split = 0) {
  ContentHash hash;
  hash.Add(bytes.data(), split);
  hash.Add(bytes.data() + split, bytes.size() - split);
  return hash.Hex();
}

// The journal tells a save's bytes by their hash: how they are fed must not matter, and
// every byte and the length must.
TEST(ContentHash, PiecesDoNotMatterButEveryByteDoes) {
  const std::string bytes = NonRepeatingBytes(1000);
  const std::string whole = HashOf(bytes);
  EXPECT_EQ(whole.size(), 32u);
  for (std::size_t split : {1, 7, 31, 32, 33, 64, 500, 999, 1000}) EXPECT_EQ(HashOf(bytes, split), whole) << split;
  for (std::size_t at : {0, 7, 31, 32, 33, 500, 992, 999}) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 1);
    EXPECT_NE(HashOf(changed), whole) << at;
  }
  EXPECT_NE(HashOf(bytes + std::string(1, '\0')), whole);
  EXPECT_NE(HashOf(std::string(1, '\0')), HashOf(std::string()));
  EXPECT_NE(HashOf(std::string(32, '\0')), HashOf(std::string(64, '\0')));
}

enum class Workflow { kOpen, kStore, kAdd };

// What one workflow run said.
struct Said {
  bool opened = false;
  bool backupMade = false;
  bool editDone = false;     // the store or add reported success
  bool saveDamaged = false;  // it reported a save it could not put back
};

class SafetyTest : public SaveTest {
 protected:
  std::string Backup(const std::string& name) const { return editor_.backupFolder + name; }
  std::string History() const { return editor_.backupFolder + "history" + kSeparator; }
  std::string Journal(const std::string& name) const {
    return editor_.backupFolder + ".work" + kSeparator + name + ".journal";
  }
  // The journal of an edit not known to be over: its file stays between edits, blanked (or,
  // when the blanking failed half way, headless, which no open acts on).
  bool JournalStands(const std::string& name) const {
    std::string text = FileExists(Journal(name)) ? ReadFileBytes(Journal(name)) : std::string();
    return text.rfind("jichuan-save journal 1\n", 0) == 0 && text.find("\nend\n") != std::string::npos;
  }

  Said Run(Workflow workflow, const std::string& path) {
    Said said;
    OpenSaveResult opened = OpenSave(editor_, path.c_str());
    said.opened = opened.opened;
    said.backupMade = opened.backupMade;
    if (workflow == Workflow::kStore) {
      SaveFieldsResult stored = SaveFields(editor_, {{"777", "42", "", "", ""}});
      said.editDone = stored.Succeeded();
      said.saveDamaged = stored.saveDamaged;
    } else if (workflow == Workflow::kAdd) {
      AddItemsResult added = AddItems(editor_, Rows({0, 5, 13}));
      said.editDone = added == AddItemsResult::kDone;
      said.saveDamaged = added == AddItemsResult::kWriteFailedFileChanged;
    }
    CloseSave(editor_);
    return said;
  }

  std::string Edited(Workflow workflow, const std::string& save) {
    if (workflow == Workflow::kOpen) return save;
    if (workflow == Workflow::kAdd) return ModelAddItems(save, Rows({0, 5, 13}));
    std::string edited = save;
    const std::uint32_t values[] = {777, 42};
    const std::size_t offsets[] = {0xA2, 0x150};
    for (int field = 0; field < 2; ++field) {
      for (int b = 0; b < 4; ++b) edited[offsets[field] + b] = static_cast<char>(values[field] >> (8 * b));
    }
    return edited;
  }

  // Every copy the backup folder keeps of the save, main copy first.
  std::vector<std::string> KeptContents(const std::string& path) {
    std::vector<std::string> contents;
    for (const KeptCopy& copy : KeptCopies(editor_, path.c_str())) contents.push_back(ReadFileBytes(copy.path));
    return contents;
  }
};

TEST_F(SafetyTest, EveryFailedCallLeavesTheSaveWholeAndTheNextOpenRollsBack) {
  struct Size {
    const char* name;
    std::size_t bytes;
  };
  const Size sizes[] = {{"small", 0}, {"2 MiB", 2 << 20}};
  const Workflow workflows[] = {Workflow::kOpen, Workflow::kStore, Workflow::kAdd};
  const char* const workflowNames[] = {"open", "store", "add"};
  for (const Size& size : sizes) {
    SaveRecipe recipe;
    if (size.bytes > 0) recipe.size = size.bytes;
    const std::string original = MakeSave(recipe);
    for (Workflow workflow : workflows) {
      const std::string edited = Edited(workflow, original);
      for (bool persistent : {false, true}) {
        for (int failAt = 1;; ++failAt) {
          SCOPED_TRACE(testing::Message() << size.name << " " << workflowNames[static_cast<int>(workflow)] << ", call "
                                          << failAt << (persistent ? " and every later one" : " once"));
          FileTestFolder::TearDown();
          FileTestFolder::SetUp();
          std::string path = Put("Save001.bin", original);
          Said said;
          int calls;
          {
            FaultyFileSystem faulty(failAt, persistent);
            said = Run(workflow, path);
            calls = Plan().calls;
          }
          std::string after = ReadFileBytes(path);
          bool journalLeft = JournalStands("Save001.bin");
          // What the run said matches what is on disk. Without a backup there is no journal
          // either, and an edit goes on as it always did: its failure is said, not repaired.
          if (said.editDone || (workflow == Workflow::kOpen && said.opened)) {
            EXPECT_EQ(FirstDifference(after, edited), -1);
          } else if (said.saveDamaged) {
            EXPECT_TRUE(journalLeft || !said.backupMade) << "a damaged save without the journal that repairs it";
          } else {
            EXPECT_EQ(FirstDifference(after, original), -1);
          }
          if (said.backupMade) {
            EXPECT_EQ(FirstDifference(ReadFileBytes(Backup("Save001.bin")), original), -1);
          }

          // The next open, with nothing failing, finds the save original or wholly edited.
          OpenSaveResult reopened;
          {
            FaultyFileSystem nothingFails(0, false);
            reopened = OpenSave(editor_, path.c_str());
            CloseSave(editor_);
          }
          std::string reopenedBytes = ReadFileBytes(path);
          EXPECT_TRUE(reopenedBytes == original || reopenedBytes == edited);
          if (journalLeft && reopenedBytes != after) {
            EXPECT_EQ(reopened.interrupted, InterruptedEdit::kRolledBack);
          }
          EXPECT_FALSE(JournalStands("Save001.bin"));
          // The original is kept: in the backup folder's copy or in the history.
          if (said.backupMade || after == original) {
            std::vector<std::string> kept = KeptContents(path);
            EXPECT_NE(std::find(kept.begin(), kept.end(), original), kept.end());
          }
          if (failAt > calls) break;
        }
      }
    }
  }
}

// A write the system takes but lands wrong (one byte changed on its way) is no success: the
// read-back finds it wherever it lies in a block, and the save is put back.
struct MislandedWrite {
  int writeAt = 0;  // which write call, counting from 1
  std::size_t byteAt = 0;
  int writes = 0;
};

MislandedWrite& Misland() {
  static MislandedWrite plan;
  return plan;
}

bool MislandingWrite(FileHandle file, const void* buffer, std::size_t count) {
  if (++Misland().writes != Misland().writeAt || count == 0) return Platform().write(file, buffer, count);
  std::string landed(static_cast<const char*>(buffer), count);
  std::size_t at = Misland().byteAt < count ? Misland().byteAt : count - 1;
  landed[at] = static_cast<char>(landed[at] ^ 0x20);
  return Platform().write(file, landed.data(), count);
}

TEST_F(SafetyTest, AWriteThatLandsWrongIsAFailedWriteAndTheSaveIsPutBack) {
  SaveRecipe large;
  large.size = 2 << 20;
  const std::string saves[] = {MakeSave(SaveRecipe()), MakeSave(large)};
  // The start of a write, past the first of the pieces it is read back in, and its end.
  const std::size_t bytesAt[] = {0, 70000, std::size_t{1} << 30};
  for (const std::string& original : saves) {
    for (Workflow workflow : {Workflow::kStore, Workflow::kAdd}) {
      // One record more than the bag holds, so that the tail moves block by block.
      const std::array<bool, 14> rows = Rows({0, 1, 5, 13});
      const std::string edited =
          workflow == Workflow::kAdd ? ModelAddItems(original, rows) : Edited(workflow, original);
      for (std::size_t byteAt : bytesAt) {
        bool anyCaught = false;
        for (int writeAt = 1;; ++writeAt) {
          SCOPED_TRACE(testing::Message() << original.size() << " bytes, "
                                          << (workflow == Workflow::kStore ? "store" : "add") << ", write " << writeAt
                                          << ", byte " << byteAt);
          FileTestFolder::TearDown();
          FileTestFolder::SetUp();
          std::string path = Put("Save001.bin", original);
          ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
          Misland() = MislandedWrite{writeAt, byteAt, 0};
          FileSystem table = Platform();
          table.write = MislandingWrite;
          const FileSystem* previous = UseFileSystem(&table);
          bool done;
          bool damaged;
          if (workflow == Workflow::kStore) {
            SaveFieldsResult stored = SaveFields(editor_, {{"777", "42", "", "", ""}});
            done = stored.Succeeded();
            damaged = stored.saveDamaged;
          } else {
            AddItemsResult added = AddItems(editor_, rows);
            done = added == AddItemsResult::kDone;
            damaged = added == AddItemsResult::kWriteFailedFileChanged;
          }
          CloseSave(editor_);
          UseFileSystem(previous);
          const int writes = Misland().writes;
          std::string after = ReadFileBytes(path);
          if (done) {
            EXPECT_EQ(FirstDifference(after, edited), -1);
          } else {
            anyCaught = true;
            EXPECT_FALSE(damaged);
            EXPECT_EQ(FirstDifference(after, original), -1);
            EXPECT_FALSE(JournalStands("Save001.bin"));
          }
          if (writeAt >= writes) break;
        }
        EXPECT_TRUE(anyCaught);
      }
    }
  }
}

TEST_F(SafetyTest, AJournalWithAnUnverifiableBackupRestoresNothing) {
  std::string original = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", original);
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  FileSystemScript script;
  script.failWrite = 3;  // the journal and the growth go through; the first move fails...
  script.failWritesFromThenOn = true;  // ...and so does everything that would put it back
  {
    ScriptedFileSystem failing(script);
    EXPECT_EQ(AddItems(editor_, Rows({1, 2, 3, 4, 5, 6, 7, 8})), AddItemsResult::kWriteFailedFileChanged);
  }
  CloseSave(editor_);
  std::string damaged = ReadFileBytes(path);
  ASSERT_NE(damaged, original);
  ASSERT_TRUE(JournalStands("Save001.bin"));
  Put("backup" + std::string(1, kSeparator) + "Save001.bin", original.substr(0, 100));  // the backup breaks too

  OpenSaveResult reopened = OpenSave(editor_, path.c_str());
  EXPECT_EQ(reopened.interrupted, InterruptedEdit::kBackupIncomplete);
  // The save is to be checked: it is neither opened for editing nor backed up.
  EXPECT_FALSE(reopened.opened);
  EXPECT_FALSE(reopened.backupMade);
  CloseSave(editor_);
  EXPECT_EQ(ReadFileBytes(path), damaged);
  // The bytes found are kept in the history before anything else happens.
  std::vector<std::string> kept = KeptContents(path);
  EXPECT_NE(std::find(kept.begin(), kept.end(), damaged), kept.end());
}

// The journal's file is rewritten in place from one edit to the next. What a crash during
// that rewrite can leave, new lines over an older journal's, or the blank of a finished
// edit, is no journal to act on; the journal itself, whole, still is.
TEST_F(SafetyTest, OnlyAWholeJournalIsActedOn) {
  struct Row {
    const char* name;
    std::string (*change)(const std::string& journal);
    InterruptedEdit found;
  };
  const Row rows[] = {
      {"whole", [](const std::string& journal) { return journal; }, InterruptedEdit::kRolledBack},
      {"new head over old lines",
       [](const std::string& journal) {
         std::string mixed = journal;
         std::size_t edit = mixed.find("edit=items");
         if (edit != std::string::npos) mixed.replace(edit, 10, "edit=store");
         return mixed;
       },
       InterruptedEdit::kNone},
      {"blanked", [](const std::string& journal) { return std::string(journal.size(), ' '); }, InterruptedEdit::kNone},
      {"cut inside", [](const std::string& journal) { return journal.substr(0, journal.find("sum=")); },
       InterruptedEdit::kNone},
  };
  const std::string original = MakeSave(SaveRecipe());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    std::string path = Put("Save001.bin", original);
    ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
    FileSystemScript script;
    script.failWrite = 3;
    script.failWritesFromThenOn = true;
    {
      ScriptedFileSystem failing(script);
      ASSERT_EQ(AddItems(editor_, Rows({1, 2, 3, 4, 5, 6, 7, 8})), AddItemsResult::kWriteFailedFileChanged);
    }
    CloseSave(editor_);
    const std::string damaged = ReadFileBytes(path);
    ASSERT_NE(damaged, original);
    ASSERT_TRUE(JournalStands("Save001.bin"));
    std::string changed = row.change(ReadFileBytes(Journal("Save001.bin")));
    ASSERT_TRUE(WriteFileBytes(Journal("Save001.bin"), changed));

    OpenSaveResult reopened = OpenSave(editor_, path.c_str());
    CloseSave(editor_);
    EXPECT_EQ(reopened.interrupted, row.found);
    EXPECT_EQ(ReadFileBytes(path), row.found == InterruptedEdit::kRolledBack ? original : damaged);
  }
}

// The game writes the save between two runs of the editor: a finished edit must leave
// nothing behind that would later take those bytes for a half-done edit.
TEST_F(SafetyTest, BytesTheGameWritesAfterAFinishedEditAreNotRolledBack) {
  SaveRecipe played;
  played.money = 123456;
  const std::string playedBytes = MakeSave(played);
  for (Workflow workflow : {Workflow::kStore, Workflow::kAdd}) {
    SCOPED_TRACE(workflow == Workflow::kStore ? "store" : "add");
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    std::string path = Put("Save001.bin", MakeSave(SaveRecipe()));
    Said said = Run(workflow, path);
    ASSERT_TRUE(said.editDone);
    Put("Save001.bin", playedBytes);

    OpenSaveResult reopened = OpenSave(editor_, path.c_str());
    EXPECT_EQ(reopened.interrupted, InterruptedEdit::kNone);
    CloseSave(editor_);
    EXPECT_EQ(FirstDifference(ReadFileBytes(path), playedBytes), -1);
  }
}

TEST_F(SafetyTest, AnotherSavesJournalKeepsItsBackup) {
  const std::string sep(1, kSeparator);
  DirCreate(PathIn("one").c_str());
  DirCreate(PathIn("two").c_str());
  std::string original = MakeSave(SaveRecipe());
  std::string first = Put("one" + sep + "Save001.bin", original);
  SaveRecipe other;
  other.money = 5;
  std::string second = Put("two" + sep + "Save001.bin", MakeSave(other));
  ASSERT_TRUE(OpenSave(editor_, first.c_str()).backupMade);
  FileSystemScript script;
  script.failWrite = 2;
  script.failWritesFromThenOn = true;
  {
    ScriptedFileSystem failing(script);
    ASSERT_EQ(AddItems(editor_, Rows({3})), AddItemsResult::kWriteFailedFileChanged);
  }
  CloseSave(editor_);

  ASSERT_TRUE(JournalStands("Save001.bin"));
  OpenSaveResult opened = OpenSave(editor_, second.c_str());
  EXPECT_EQ(opened.interrupted, InterruptedEdit::kOtherSave);
  EXPECT_TRUE(opened.opened);
  EXPECT_FALSE(opened.backupMade);
  CloseSave(editor_);
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), original);
  // The failed put-back may have mended the save by chance; either way the open leaves it whole.
  InterruptedEdit found = OpenSave(editor_, first.c_str()).interrupted;
  EXPECT_TRUE(found == InterruptedEdit::kRolledBack || found == InterruptedEdit::kNone);
  CloseSave(editor_);
  EXPECT_EQ(ReadFileBytes(first), original);
  EXPECT_FALSE(JournalStands("Save001.bin"));
}

TEST_F(SafetyTest, TheHistoryKeepsTwentyDistinctCopiesAndTheFirst) {
  std::string path = Put("Save001.bin", MakeSave(SaveRecipe()));
  const std::string first = MakeSave(SaveRecipe());
  std::vector<std::string> versions;
  for (int round = 0; round < 25; ++round) {
    ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
    versions.push_back(ReadFileBytes(path));
    // Opening the same bytes again keeps no second copy of them.
    ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
    SaveFields(editor_, {{std::to_string(1000 + round).c_str(), "", "", "", ""}});
  }
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  CloseSave(editor_);
  std::vector<KeptCopy> copies = KeptCopies(editor_, path.c_str());
  ASSERT_EQ(copies.size(), 1u + 20u);  // the latest open, then nineteen earlier and the first
  EXPECT_EQ(ReadFileBytes(copies[0].path), ReadFileBytes(path));
  for (std::size_t i = 1; i <= 19; ++i) {
    EXPECT_EQ(ReadFileBytes(copies[i].path), versions[versions.size() - i]) << "copy " << i;
  }
  EXPECT_EQ(ReadFileBytes(copies.back().path), first);
}

TEST_F(SafetyTest, RestoringACopyBacksUpTheCurrentBytesFirst) {
  std::string original = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", original);
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  SaveFields(editor_, {{"5", "", "", "", ""}});
  std::string changed = ReadFileBytes(path);
  // The only copy is the main one, of the original; restoring it keeps the changed bytes.
  EXPECT_EQ(RestoreKeptCopy(editor_, path.c_str(), 1), RestoreResult::kRestored);
  EXPECT_EQ(ReadFileBytes(path), original);
  std::vector<std::string> kept = KeptContents(path);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], changed);
  EXPECT_EQ(kept[1], original);
  EXPECT_EQ(RestoreKeptCopy(editor_, path.c_str(), 3), RestoreResult::kNoSuchCopy);
}

// A kept copy of 2 GiB or more would leave a save that no open takes, so nothing could put it
// right from the window: it is refused before anything is written, forced or not.
TEST_F(SafetyTest, ACopyOf2GiBOrMoreIsNotRestored) {
  std::string original = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", original);
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  CloseSave(editor_);
  ASSERT_TRUE(DirCreate(History().substr(0, History().size() - 1).c_str()));
  PutSparse("backup" + std::string(1, kSeparator) + "history" + std::string(1, kSeparator) + "Save001.bin.20200101-000000",
            original, kLargestSaveLength);
  std::vector<KeptCopy> copies = KeptCopies(editor_, path.c_str());
  ASSERT_EQ(copies.size(), 2u);
  ASSERT_EQ(copies[1].length, kLargestSaveLength);
  for (bool forced : {false, true}) {
    RestoreRequest request;
    request.number = 2;
    request.evenIfTooShort = forced;
    EXPECT_EQ(RestoreKeptCopy(editor_, path.c_str(), request), RestoreResult::kTooLarge);
    EXPECT_EQ(ReadFileBytes(path), original);
  }
}


// The working directory for a test that names saves by relative paths.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(previous_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

class UnfinishedEditTest : public SafetyTest {
 protected:
  // Opens the save as `spelled`, writes the journal of a store and then half of the store,
  // as a run killed in the middle leaves them.
  void LeaveUnfinishedEdit(const std::string& spelled, const std::string& damaged) {
    ASSERT_TRUE(OpenSave(editor_, spelled.c_str()).backupMade);
    ASSERT_EQ(BeginEdit(editor_, "store", {}), EditGuard::kJournalled);
    CloseSave(editor_);
    ASSERT_TRUE(WriteFileBytes(spelled, damaged));
    ASSERT_TRUE(JournalStands("Save001.bin"));
  }
  // The same for a store of the money field, whose journal tells what the store never
  // touches: half of the field is written. Answers the bytes left.
  std::string LeaveUnfinishedStore(const std::string& spelled) {
    std::string bytes = ReadFileBytes(spelled);
    const std::int64_t field = kMoneyOffset;
    const std::int64_t length = static_cast<std::int64_t>(bytes.size());
    std::string stored = bytes.substr(static_cast<std::size_t>(field), 4);
    for (char& byte : stored) byte = static_cast<char>(byte ^ 0x5A);
    const std::vector<ResultPart> result = {{true, 0, field, std::string()},
                                            {false, 0, 4, stored},
                                            {true, field + 4, length - field - 4, std::string()}};
    EXPECT_TRUE(OpenSave(editor_, spelled.c_str()).backupMade);
    EXPECT_EQ(BeginEdit(editor_, "store", result), EditGuard::kJournalled);
    CloseSave(editor_);
    bytes.replace(static_cast<std::size_t>(field), 2, stored.substr(0, 2));
    EXPECT_TRUE(WriteFileBytes(spelled, bytes));
    EXPECT_TRUE(JournalStands("Save001.bin"));
    return bytes;
  }
};

TEST_F(UnfinishedEditTest, IsRolledBackHoweverTheSaveIsSpelled) {
  const std::string sep(1, kSeparator);
  struct Row {
    const char* writtenAs;  // "*" for the absolute path
    const char* openedAs;
  };
  const Row rows[] = {{"*", "Save001.bin"},
                      {"Save001.bin", "*"},
                      {".{s}Save001.bin", "Save001.bin"},
                      {"sub{s}..{s}Save001.bin", ".{s}Save001.bin"}};
  const std::string original = MakeSave(SaveRecipe());
  // Where the system tells no file's identity, the full path alone finds the journal.
  FileSystem withoutIdentity = PlatformFileSystem();
  withoutIdentity.identify = nullptr;
  for (bool identified : {true, false}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.writtenAs) + " then " + row.openedAs + (identified ? "" : ", no identities"));
      const FileSystem* previous = UseFileSystem(identified ? nullptr : &withoutIdentity);
      FileTestFolder::TearDown();
      FileTestFolder::SetUp();
      editor_.backupFolder = Folder() + sep + "backup" + sep;
      std::string absolute = Put("Save001.bin", original);
      DirCreate(PathIn("sub").c_str());
      CurrentFolder here(Folder());
      auto spell = [&](std::string text) {
        if (text == "*") return absolute;
        for (std::size_t at; (at = text.find("{s}")) != std::string::npos;) text.replace(at, 3, sep);
        return text;
      };
      LeaveUnfinishedEdit(spell(row.writtenAs), original.substr(0, original.size() / 2));
      OpenSaveResult reopened = OpenSave(editor_, spell(row.openedAs).c_str());
      CloseSave(editor_);
      EXPECT_EQ(reopened.interrupted, InterruptedEdit::kRolledBack);
      EXPECT_EQ(ReadFileBytes(absolute), original);
      EXPECT_FALSE(JournalStands("Save001.bin"));
      UseFileSystem(previous);
    }
  }
}

// Journals written before the path was stored in hexadecimal held it as plain text, and no
// identity: an edit such a journal shows unfinished is still rolled back.
TEST_F(UnfinishedEditTest, AJournalWithThePathAsPlainTextIsStillRead) {
  const std::string original = MakeSave(SaveRecipe());
  std::string save = Put("Save001.bin", original);
  LeaveUnfinishedEdit(save, "half");
  std::string text = ReadFileBytes(Journal("Save001.bin"));
  std::string body = text.substr(0, text.find("sum="));
  std::size_t path = body.find("path-hex=");
  ASSERT_NE(path, std::string::npos);
  body.replace(path, body.find('\n', path) - path, "path=" + FullPathOf(save.c_str()));
  std::size_t identity = body.find("identity=");
  if (identity != std::string::npos) body.erase(identity, body.find('\n', identity) + 1 - identity);
  ASSERT_TRUE(WriteFileBytes(Journal("Save001.bin"), body + "sum=" + HashOf(body) + "\nend\n"));
  ASSERT_TRUE(JournalStands("Save001.bin"));

  OpenSaveResult reopened = OpenSave(editor_, save.c_str());
  CloseSave(editor_);
  EXPECT_EQ(reopened.interrupted, InterruptedEdit::kRolledBack);
  EXPECT_EQ(FirstDifference(ReadFileBytes(save), original), -1);
}

// Two saves of one name in two folders, each named from its own folder: the journal of one
// never touches the other, and says whose it is.
TEST_F(UnfinishedEditTest, AnotherFoldersJournalIsNeverApplied) {
  const std::string sep(1, kSeparator);
  DirCreate(PathIn("one").c_str());
  DirCreate(PathIn("two").c_str());
  const std::string original = MakeSave(SaveRecipe());
  SaveRecipe otherRecipe;
  otherRecipe.money = 5;
  otherRecipe.size = 4000;
  const std::string other = MakeSave(otherRecipe);
  std::string first = Put("one" + sep + "Save001.bin", original);
  std::string second = Put("two" + sep + "Save001.bin", other);
  {
    CurrentFolder here(PathIn("one"));
    LeaveUnfinishedEdit("Save001.bin", "half");
  }
  {
    CurrentFolder here(PathIn("two"));
    JournalOwner owner;
    EXPECT_EQ(RollBackInterruptedEdit(editor_, "Save001.bin", &owner), InterruptedEdit::kOtherSave);
    EXPECT_EQ(owner.journalPath, Journal("Save001.bin"));
    EXPECT_EQ(owner.savePath, FullPathOf(first.c_str()));
    OpenSaveResult opened = OpenSave(editor_, "Save001.bin");
    CloseSave(editor_);
    EXPECT_EQ(opened.interrupted, InterruptedEdit::kOtherSave);
    EXPECT_FALSE(opened.backupMade);
  }
  EXPECT_EQ(ReadFileBytes(second), other);
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), original);
  OpenSaveResult own = OpenSave(editor_, first.c_str());
  CloseSave(editor_);
  EXPECT_EQ(own.interrupted, InterruptedEdit::kRolledBack);
  EXPECT_EQ(ReadFileBytes(first), original);
}

#ifndef _WIN32
// The save opened by another name than its unfinished edit was made under: the journal is
// found by the file it names, not by the name.
TEST_F(UnfinishedEditTest, IsFoundUnderAnyNameOfTheSameFile) {
  namespace fs = std::filesystem;
  struct Row {
    const char* name;
    // Makes the other name of `save` inside `folder` and answers it.
    std::string (*alias)(const std::string& folder, const std::string& save);
    // The name the edit was made under names no file any more.
    bool pathGone;
  };
  const Row rows[] = {
      {"symbolic link",
       [](const std::string& folder, const std::string& save) {
         fs::create_symlink(save, folder + "/linked.bin");
         return folder + "/linked.bin";
       },
       false},
      {"hard link",
       [](const std::string& folder, const std::string& save) {
         fs::create_hard_link(save, folder + "/other-name.bin");
         return folder + "/other-name.bin";
       },
       false},
      // Written out, the name lands in the test folder itself; the system climbs out of
      // the linked folder's target instead.
      {".. after a linked folder",
       [](const std::string& folder, const std::string& save) {
         fs::create_directory(folder + "/real/inner");
         fs::create_directory_symlink(folder + "/real/inner", folder + "/shortcut");
         return folder + "/shortcut/../Save001.bin";
       },
       false},
      {"renamed in its folder",
       [](const std::string& folder, const std::string& save) {
         fs::rename(save, folder + "/real/Renamed.bin");
         return folder + "/real/Renamed.bin";
       },
       true},
      {"moved to another folder under its name",
       [](const std::string& folder, const std::string& save) {
         fs::create_directory(folder + "/moved");
         fs::rename(save, folder + "/moved/Save001.bin");
         return folder + "/moved/Save001.bin";
       },
       true},
  };
  const std::string original = MakeSave(SaveRecipe());
  for (const Row& row : rows) {
    // A store's journal tells what the store never touches; a restore's tells nothing of the kind.
    for (bool described : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (described ? ", store" : ", a journal that describes nothing"));
      FileTestFolder::TearDown();
      FileTestFolder::SetUp();
      DirCreate(PathIn("real").c_str());
      std::string save = Put("real/Save001.bin", original);
      std::string damaged = original.substr(0, original.size() / 3);
      if (described) {
        damaged = LeaveUnfinishedStore(save);
      } else {
        LeaveUnfinishedEdit(save, damaged);
      }
      std::string alias = row.alias(Folder(), save);

      OpenSaveResult reopened = OpenSave(editor_, alias.c_str());
      CloseSave(editor_);
      if (row.pathGone && !described) {
        // Nothing tells the moved save from a new file the system gave its number: left as found.
        EXPECT_NE(reopened.interrupted, InterruptedEdit::kRolledBack);
        EXPECT_EQ(ReadFileBytes(alias), damaged);
        EXPECT_TRUE(JournalStands("Save001.bin"));
        continue;
      }
      EXPECT_EQ(reopened.interrupted, InterruptedEdit::kRolledBack);
      EXPECT_TRUE(reopened.backupMade);
      EXPECT_EQ(FirstDifference(ReadFileBytes(alias), original), -1);
      EXPECT_FALSE(JournalStands("Save001.bin"));
      // The broken bytes went into the history of the name the edit was made under.
      std::vector<std::string> kept = KeptContents(save);
      EXPECT_NE(std::find(kept.begin(), kept.end(), damaged), kept.end());
    }
  }
}

// A journal holds the save's path byte for byte, whatever bytes its folders' names hold.
TEST_F(UnfinishedEditTest, IsFoundWhateverBytesTheFolderNameHolds) {
  const char* const folders[] = {"line\nbreak", "back\\slash", "both\n\\n", "tab\tbell\a=x", "ends in newline\n"};
  const std::string original = MakeSave(SaveRecipe());
  for (const char* folder : folders) {
    SCOPED_TRACE(testing::PrintToString(std::string(folder)));
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    DirCreate(PathIn(folder).c_str());
    std::string save = Put(std::string(folder) + "/Save001.bin", original);
    LeaveUnfinishedEdit(save, "half");

    OpenSaveResult reopened = OpenSave(editor_, save.c_str());
    CloseSave(editor_);
    EXPECT_EQ(reopened.interrupted, InterruptedEdit::kRolledBack);
    EXPECT_EQ(FirstDifference(ReadFileBytes(save), original), -1);
    EXPECT_FALSE(JournalStands("Save001.bin"));
  }
}
#endif

#ifdef _WIN32
// Windows names one file also by its short name and by its hard links: an unfinished edit
// made under the long name is found under those.
TEST_F(SafetyTest, AnUnfinishedEditIsFoundUnderTheSavesOtherWindowsNames) {
  struct Row {
    const char* name;
    std::wstring (*alias)(const std::wstring& folder, const std::wstring& save);
  };
  const Row rows[] = {
      {"hard link",
       [](const std::wstring& folder, const std::wstring& save) {
         std::wstring link = folder + L"\\other-name.bin";
         return CreateHardLinkW(link.c_str(), save.c_str(), nullptr) ? link : std::wstring();
       }},
      {"short name",
       [](const std::wstring&, const std::wstring& save) {
         wchar_t shortName[MAX_PATH];
         DWORD length = GetShortPathNameW(save.c_str(), shortName, MAX_PATH);
         return length > 0 && length < MAX_PATH ? std::wstring(shortName, length) : std::wstring();
       }},
  };
  const std::string original = MakeSave(SaveRecipe());
  const std::string damaged = original.substr(0, original.size() / 3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    // A long name, so that its short one differs, and so do the two backup names.
    std::string save = Put("Savegame0001.bin", original);
    ASSERT_TRUE(OpenSave(editor_, save.c_str()).backupMade);
    ASSERT_EQ(BeginEdit(editor_, "store", {}), EditGuard::kJournalled);
    CloseSave(editor_);
    ASSERT_TRUE(WriteFileBytes(save, damaged));
    // The test folder's path is ASCII: its bytes widen one by one.
    std::wstring alias = row.alias(folder_.wstring(), std::wstring(save.begin(), save.end()));
    ASSERT_FALSE(alias.empty());
    std::string aliasPath(alias.begin(), alias.end());
    ASSERT_NE(BackupName(aliasPath.c_str(), editor_.pathEncoding), BackupName(save.c_str(), editor_.pathEncoding));

    OpenSaveResult reopened = OpenSave(editor_, aliasPath.c_str());
    CloseSave(editor_);
    EXPECT_EQ(reopened.interrupted, InterruptedEdit::kRolledBack);
    EXPECT_EQ(FirstDifference(ReadFileBytes(save), original), -1);
    std::vector<std::string> kept = KeptContents(save);
    EXPECT_NE(std::find(kept.begin(), kept.end(), damaged), kept.end());
  }
}
#endif

std::string Flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
  return bytes;
}

// An edit killed half way, then a newer save put over the same path and opened: bytes that
// edit cannot have left are not its work. They are kept as found, backed up as at any open,
// and the stale journal goes; the old backup stays in the history.
TEST_F(SafetyTest, ASaveTheUnfinishedEditCannotHaveLeftIsKept) {
  struct Row {
    const char* name;
    Workflow workflow;
    // The bytes the next open finds, from the original and what the failed edit left.
    std::string (*found)(const std::string& original, const std::string& left);
    bool rolledBack;
  };
  const Row rows[] = {
      {"store, as left", Workflow::kStore, [](const std::string&, const std::string& left) { return left; }, true},
      {"store, a byte after the fields changed", Workflow::kStore,
       [](const std::string&, const std::string& left) { return Flipped(left, left.size() - 1); }, false},
      {"store, a byte between the fields changed", Workflow::kStore,
       [](const std::string&, const std::string& left) { return Flipped(left, 0x100); }, false},
      {"store, one byte longer", Workflow::kStore,
       [](const std::string&, const std::string& left) { return left + "x"; }, false},
      {"add, as left", Workflow::kAdd, [](const std::string&, const std::string& left) { return left; }, true},
      // Behind the anchor a move may leave any bytes: those alone tell nothing.
      {"add, a byte after the anchor changed", Workflow::kAdd,
       [](const std::string&, const std::string& left) { return Flipped(left, left.size() - 1); }, true},
      {"add, the money changed", Workflow::kAdd,
       [](const std::string&, const std::string& left) { return Flipped(left, kMoneyOffset); }, false},
      {"add, shorter than before", Workflow::kAdd,
       [](const std::string& original, const std::string&) { return original.substr(0, original.size() - 1); },
       false},
      {"add, longer than the edit makes it", Workflow::kAdd,
       [](const std::string& original, const std::string&) { return original + std::string(8 * 50, '\0'); }, false},
  };
  SaveRecipe recipe;
  recipe.size = 20000;
  const std::string original = MakeSave(recipe);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    std::string path = Put("Save001.bin", original);
    ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
    FileSystemScript script;
    script.failWritesFromThenOn = true;  // nothing puts it back either
    {
      ScriptedFileSystem failing(script);
      if (row.workflow == Workflow::kStore) {
        ScriptedFileSystem::Script().failWrite = 2;  // the journal goes through, the first field half
        ASSERT_TRUE(SaveFields(editor_, {{"777", "42", "", "", ""}}).saveDamaged);
      } else {
        ScriptedFileSystem::Script().failWrite = 3;  // the journal and the growth go through
        ASSERT_EQ(AddItems(editor_, Rows({1, 2, 3, 4, 5, 6, 7, 8})), AddItemsResult::kWriteFailedFileChanged);
      }
    }
    CloseSave(editor_);
    ASSERT_TRUE(JournalStands("Save001.bin"));
    // The failed put-back's half block may mend a store by chance: a kill leaves half a field.
    if (row.workflow == Workflow::kStore) {
      ASSERT_TRUE(WriteFileBytes(path, Flipped(original, kMoneyOffset + 1)));
    }
    const std::string left = ReadFileBytes(path);
    ASSERT_NE(FirstDifference(left, original), -1);
    const std::string found = row.found(original, left);
    ASSERT_TRUE(WriteFileBytes(path, found));

    OpenSaveResult reopened = OpenSave(editor_, path.c_str());
    CloseSave(editor_);
    EXPECT_FALSE(JournalStands("Save001.bin"));
    std::vector<std::string> kept = KeptContents(path);
    EXPECT_NE(std::find(kept.begin(), kept.end(), original), kept.end());
    if (row.rolledBack) {
      EXPECT_EQ(reopened.interrupted, InterruptedEdit::kRolledBack);
      EXPECT_FALSE(reopened.staleJournalDropped);
      EXPECT_EQ(FirstDifference(ReadFileBytes(path), original), -1);
    } else {
      EXPECT_EQ(reopened.interrupted, InterruptedEdit::kNone);
      EXPECT_TRUE(reopened.staleJournalDropped);
      EXPECT_TRUE(reopened.opened);
      EXPECT_TRUE(reopened.backupMade);
      EXPECT_EQ(FirstDifference(ReadFileBytes(path), found), -1);
      EXPECT_EQ(FirstDifference(ReadFileBytes(Backup("Save001.bin")), found), -1);
      // Nothing was taken for an interrupted edit's leftovers.
      EXPECT_EQ(std::count(kept.begin(), kept.end(), found), 1);
    }
  }
}

// Where the system gives a removed save's number to a new file.
struct ReusedIdentity {
  static std::string& NewFile() {
    static std::string path;
    return path;
  }
  static FileIdentity& Given() {
    static FileIdentity identity{};
    return identity;
  }
  static bool Identify(const char* path, FileIdentity* identity) {
    if (FullPathOf(path) != FullPathOf(NewFile().c_str())) return PlatformFileSystem().identify(path, identity);
    *identity = Given();
    return true;
  }
};

// A save whose edit was cut short is removed, and a new file gets its number: the journal,
// whose save's path names no file now, is not applied to bytes its edit cannot have left.
TEST_F(UnfinishedEditTest, IsNotAppliedToANewFileThatGotTheSavesIdentity) {
  const std::string sep(1, kSeparator);
  struct Row {
    const char* name;
    const char* newFile;
    // The new file's bytes, from another save and what the edit left.
    std::string (*bytes)(const std::string& other, const std::string& left);
    bool describedEdit;
  };
  const Row rows[] = {
      {"another save", "New.bin", [](const std::string& other, const std::string&) { return other; }, true},
      {"an untouched byte differs", "New.bin",
       [](const std::string&, const std::string& left) { return Flipped(left, left.size() - 1); }, true},
      {"in another folder under the save's name", "moved{s}Save001.bin",
       [](const std::string&, const std::string& left) { return Flipped(left, 0x10); }, true},
      {"a journal that describes nothing", "New.bin",
       [](const std::string& other, const std::string&) { return other; }, false},
  };
  const std::string original = MakeSave(SaveRecipe());
  SaveRecipe otherRecipe;
  otherRecipe.money = 5;
  otherRecipe.size = 20000;
  otherRecipe.levels = {{10, 11, 12, -1}};
  const std::string other = MakeSave(otherRecipe);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    DirCreate(PathIn("moved").c_str());
    std::string save = Put("Save001.bin", original);
    std::string left = "half";
    if (row.describedEdit) {
      left = LeaveUnfinishedStore(save);
    } else {
      LeaveUnfinishedEdit(save, left);
    }
    ASSERT_TRUE(PlatformFileSystem().identify(save.c_str(), &ReusedIdentity::Given()));
    ASSERT_TRUE(std::filesystem::remove(save));
    std::string newName = row.newFile;
    for (std::size_t at; (at = newName.find("{s}")) != std::string::npos;) newName.replace(at, 3, sep);
    const std::string bytes = row.bytes(other, left);
    std::string newFile = Put(newName, bytes);
    ReusedIdentity::NewFile() = newFile;
    FileSystem reusing = PlatformFileSystem();
    reusing.identify = ReusedIdentity::Identify;
    const FileSystem* previous = UseFileSystem(&reusing);

    OpenSaveResult opened = OpenSave(editor_, newFile.c_str());
    CloseSave(editor_);
    UseFileSystem(previous);
    EXPECT_NE(opened.interrupted, InterruptedEdit::kRolledBack);
    EXPECT_EQ(FirstDifference(ReadFileBytes(newFile), bytes), -1);
    EXPECT_TRUE(JournalStands("Save001.bin"));
    std::error_code noHistory;  // none made is none kept
    for (const auto& entry : std::filesystem::directory_iterator(History(), noHistory)) {
      EXPECT_EQ(entry.path().string().find(".interrupted"), std::string::npos) << entry.path();
    }
  }
}

// A save removed after its edit was cut short has nothing to roll back: the journal goes,
// and the save is missing as any other is, its backup and history kept as they are.
TEST_F(UnfinishedEditTest, ARemovedSavesJournalGoes) {
  const std::string sep(1, kSeparator);
  struct Row {
    const char* name;
    void (*remove)(const std::string& folder);
    bool folderStays;
  };
  const Row rows[] = {
      {"the save removed", [](const std::string& folder) { std::filesystem::remove(folder + "/one/Save001.bin"); },
       true},
      {"its folder removed", [](const std::string& folder) { std::filesystem::remove_all(folder + "/one"); }, false},
  };
  const std::string original = MakeSave(SaveRecipe());
  SaveRecipe otherRecipe;
  otherRecipe.money = 5;
  const std::string other = MakeSave(otherRecipe);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    DirCreate(PathIn("one").c_str());
    DirCreate(PathIn("two").c_str());
    std::string save = Put("one" + sep + "Save001.bin", original);
    std::string namesake = Put("two" + sep + "Save001.bin", other);
    LeaveUnfinishedEdit(save, "half");
    const std::vector<std::string> keptBefore = KeptContents(save);
    row.remove(Folder());

    EXPECT_EQ(RollBackInterruptedEdit(editor_, save.c_str()), InterruptedEdit::kNone);
    EXPECT_FALSE(JournalStands("Save001.bin"));
    EXPECT_EQ(KeptContents(save), keptBefore);
    OpenSaveResult opened = OpenSave(editor_, save.c_str());
    CloseSave(editor_);
    EXPECT_EQ(opened.interrupted, InterruptedEdit::kNone);
    EXPECT_FALSE(opened.opened);
    EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), original);
    if (row.folderStays) {
      EXPECT_EQ(RestoreKeptCopy(editor_, save.c_str(), 1), RestoreResult::kMadeAnew);
      EXPECT_EQ(ReadFileBytes(save), original);
    }
    OpenSaveResult theirs = OpenSave(editor_, namesake.c_str());
    CloseSave(editor_);
    EXPECT_EQ(theirs.interrupted, InterruptedEdit::kNone);
    EXPECT_TRUE(theirs.backupMade);
    EXPECT_EQ(ReadFileBytes(namesake), other);
  }
}

// Only a save the system says is not there is taken for removed: one it cannot read keeps its journal.
TEST_F(UnfinishedEditTest, ASaveThatCannotBeReadKeepsItsJournal) {
  const std::string original = MakeSave(SaveRecipe());
  std::string save = Put("Save001.bin", original);
  LeaveUnfinishedEdit(save, "half");
  ASSERT_TRUE(std::filesystem::remove(save));
  DirCreate(save.c_str());  // a folder in its place

  EXPECT_EQ(RollBackInterruptedEdit(editor_, save.c_str()), InterruptedEdit::kRestoreFailed);
  EXPECT_TRUE(JournalStands("Save001.bin"));
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), original);
}

// A backup whose name is another save's backup name and a working suffix survives that
// other save's open, store and restore.
TEST_F(SafetyTest, NoWorkingFileTakesTheNameOfABackup) {
  const std::string sep(1, kSeparator);
  for (const char* suffix : {".journal", ".partial", ".restoring", ".keeping"}) {
    SCOPED_TRACE(suffix);
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    editor_.backupFolder = Folder() + sep + "backup" + sep;
    DirCreate(PathIn("d").c_str());
    DirCreate(PathIn("e").c_str());
    const std::string name = std::string("s") + suffix;
    SaveRecipe recipe;
    recipe.money = 3;
    const std::string theirs = MakeSave(recipe);
    std::string theirPath = Put("e" + sep + name, theirs);
    std::string ourPath = Put("d" + sep + "s", MakeSave(SaveRecipe()));
    ASSERT_EQ(BackupName(theirPath.c_str(), editor_.pathEncoding), name);
    ASSERT_TRUE(OpenSave(editor_, theirPath.c_str()).backupMade);
    CloseSave(editor_);

    ASSERT_TRUE(OpenSave(editor_, ourPath.c_str()).backupMade);
    ASSERT_TRUE(SaveFields(editor_, {{"777", "", "", "", ""}}).Succeeded());
    ASSERT_TRUE(OpenSave(editor_, ourPath.c_str()).backupMade);
    ASSERT_EQ(AddItems(editor_, Rows({1})), AddItemsResult::kDone);
    CloseSave(editor_);
    ASSERT_EQ(RestoreKeptCopy(editor_, ourPath.c_str(), 2), RestoreResult::kRestored);

    EXPECT_EQ(ReadFileBytes(Backup(name)), theirs);
    std::vector<std::string> kept = KeptContents(theirPath);
    EXPECT_NE(std::find(kept.begin(), kept.end(), theirs), kept.end());
  }
}

// A copy that cannot go into the history stays where it is, and the backup fails: the
// one the new copy would replace is the only one of those bytes.
TEST_F(SafetyTest, ACopyTheHistoryCannotTakeStaysInPlace) {
  std::string original = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", original);
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  CloseSave(editor_);
  Put("backup" + std::string(1, kSeparator) + "history", "a file where the folder would be");
  WriteFileBytes(path, Edited(Workflow::kStore, original));

  for (int round = 0; round < 2; ++round) {
    OpenSaveResult opened = OpenSave(editor_, path.c_str());
    CloseSave(editor_);
    EXPECT_FALSE(opened.backupMade) << round;
    EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), original) << round;
  }
}

// Nor are bytes found after an interrupted edit thrown away: the save stays as found.
TEST_F(UnfinishedEditTest, BytesTheHistoryCannotTakeAreNotOverwritten) {
  std::string original = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", original);
  LeaveUnfinishedEdit(path, "half");
  Put("backup" + std::string(1, kSeparator) + "history", "a file where the folder would be");
  OpenSaveResult reopened = OpenSave(editor_, path.c_str());
  CloseSave(editor_);
  EXPECT_EQ(reopened.interrupted, InterruptedEdit::kRestoreFailed);
  EXPECT_FALSE(reopened.opened);
  EXPECT_EQ(ReadFileBytes(path), "half");
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), original);
  EXPECT_TRUE(JournalStands("Save001.bin"));
}

TEST_F(UnfinishedEditTest, TheFirstCopyOutlivesPruningAfterAnInterruptedFirstEdit) {
  std::string original = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", original);
  LeaveUnfinishedEdit(path, "half");
  ASSERT_EQ(OpenSave(editor_, path.c_str()).interrupted, InterruptedEdit::kRolledBack);
  for (int round = 0; round < 25; ++round) {
    ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
    SaveFields(editor_, {{std::to_string(2000 + round).c_str(), "", "", "", ""}});
  }
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  CloseSave(editor_);
  // The bytes the unfinished edit left count apart from the saved versions, and stay.
  std::vector<std::string> saved, unfinished;
  for (const KeptCopy& copy : KeptCopies(editor_, path.c_str())) {
    (copy.interrupted ? unfinished : saved).push_back(ReadFileBytes(copy.path));
  }
  EXPECT_EQ(saved.size(), 1u + 20u);
  EXPECT_EQ(saved.back(), original);
  EXPECT_EQ(unfinished, std::vector<std::string>{"half"});
}

TEST_F(SafetyTest, AJournalThatCannotBeWrittenStopsTheEditAndSaysSo) {
  std::string original = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", original);
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  CloseSave(editor_);
  // A folder where the journal goes, in place of the lock's file the open made.
  ASSERT_TRUE(PlatformFileSystem().removeFile(Journal("Save001.bin").c_str()));
  ASSERT_TRUE(DirCreate(Journal("Save001.bin").c_str()));

  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  SaveFieldsResult stored = SaveFields(editor_, {{"777", "", "", "", ""}});
  EXPECT_TRUE(stored.journalFailed);
  EXPECT_FALSE(stored.saveDamaged);
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  EXPECT_EQ(AddItems(editor_, Rows({1})), AddItemsResult::kJournalFailed);
  CloseSave(editor_);
  EXPECT_EQ(RestoreKeptCopy(editor_, path.c_str(), 1), RestoreResult::kJournalFailed);
  EXPECT_EQ(ReadFileBytes(path), original);
}

// What a killed run left half written goes at the next open and is never taken for a copy.
// Also by the look every command of jichuan-save makes first, which opens nothing.
TEST_F(SafetyTest, WorkingFilesAKilledRunLeftAreCleanedAtTheNextOpen) {
  const std::string sep(1, kSeparator);
  for (bool byOpen : {true, false}) {
    for (const char* leftover : {"Save001.bin.partial", "Save001.bin.keeping", "Save001.bin.restoring"}) {
      SCOPED_TRACE(std::string(leftover) + (byOpen ? " by an open" : " by a look"));
      FileTestFolder::TearDown();
      FileTestFolder::SetUp();
      editor_.backupFolder = Folder() + sep + "backup" + sep;
      std::string original = MakeSave(SaveRecipe());
      std::string path = Put("Save001.bin", original);
      DirCreate(PathIn("backup").c_str());
      DirCreate(PathIn("backup" + sep + ".work").c_str());
      std::string left = Put("backup" + sep + ".work" + sep + leftover, "half a copy");
      if (byOpen) {
        ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
        CloseSave(editor_);
        EXPECT_EQ(KeptContents(path), std::vector<std::string>{original});
      } else {
        EXPECT_EQ(RollBackInterruptedEdit(editor_, path.c_str()), InterruptedEdit::kNone);
      }
      EXPECT_FALSE(FileExists(left));
      EXPECT_EQ(ReadFileBytes(path), original);
    }
  }
}

// Saves in two folders share a backup name: each lists and restores only the copies taken
// of it (and those too old to tell, from before records were kept).
TEST_F(SafetyTest, EachSaveOfASharedBackupNameRestoresOnlyItsOwnCopies) {
  const std::string sep(1, kSeparator);
  struct Row {
    const char* name;
    bool intoFirst;  // restore into the first save, else the second
    int copy;        // the number in that save's list
    bool recordsLost;
    RestoreResult expected;
    bool firstsBytes;  // a restore puts the first save's bytes back, else the second's
  };
  const Row rows[] = {
      {"the second save, its own copy", false, 1, false, RestoreResult::kRestored, false},
      {"the second save lists no copy of the first", false, 2, false, RestoreResult::kNoSuchCopy, false},
      {"the first save, its own copy from the history", true, 1, false, RestoreResult::kRestored, true},
      {"the first save lists no copy of the second", true, 2, false, RestoreResult::kNoSuchCopy, true},
      {"copies kept before their origins were", false, 2, true, RestoreResult::kRestored, true},
  };
  SaveRecipe firstRecipe, secondRecipe;
  firstRecipe.money = 1;
  secondRecipe.money = 2;
  const std::string firstBytes = MakeSave(firstRecipe), secondBytes = MakeSave(secondRecipe);
  secondRecipe.money = 3;
  const std::string changedBytes = MakeSave(secondRecipe);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    editor_.backupFolder = Folder() + sep + "backup" + sep;
    DirCreate(PathIn("one").c_str());
    DirCreate(PathIn("two").c_str());
    std::string first = Put("one" + sep + "Save001.bin", firstBytes);
    std::string second = Put("two" + sep + "Save001.bin", secondBytes);
    ASSERT_TRUE(OpenSave(editor_, first.c_str()).backupMade);
    CloseSave(editor_);
    ASSERT_TRUE(OpenSave(editor_, second.c_str()).backupMade);
    CloseSave(editor_);
    ASSERT_TRUE(KeptContents(second) == std::vector<std::string>{secondBytes});
    ASSERT_TRUE(KeptContents(first) == std::vector<std::string>{firstBytes});
    if (row.recordsLost) {
      std::remove((Backup(".work") + sep + "Save001.bin.origin").c_str());
      std::filesystem::remove_all(History() + ".origin");
      ASSERT_TRUE(KeptContents(second) == (std::vector<std::string>{secondBytes, firstBytes}));
    }
    // Changed since, so that a restore shows.
    const std::string& target = row.intoFirst ? first : second;
    const std::string before = changedBytes;
    ASSERT_TRUE(WriteFileBytes(target, changedBytes));
    EXPECT_EQ(RestoreKeptCopy(editor_, target.c_str(), row.copy), row.expected);
    const std::string& copied = row.firstsBytes ? firstBytes : secondBytes;
    EXPECT_TRUE(ReadFileBytes(target) == (row.expected == RestoreResult::kRestored ? copied : before));
    EXPECT_TRUE(ReadFileBytes(row.intoFirst ? second : first) == (row.intoFirst ? secondBytes : firstBytes));
  }
}

// A deleted save is made anew from a copy recorded as its own; whatever fails, no half save
// is left under its name and the kept copies stay as they were.
TEST_F(SafetyTest, RestoreMakesADeletedSaveAnewFromItsOwnCopy) {
  const std::string sep(1, kSeparator);
  enum class Then { kNothing, kFailWrite, kFailRename, kLoseRecords, kFolderAtTheName };
  struct Row {
    const char* name;
    Then then;
    RestoreResult expected;
  };
  const Row rows[] = {
      {"the copy is its own", Then::kNothing, RestoreResult::kMadeAnew},
      {"the new save's write fails", Then::kFailWrite, RestoreResult::kWriteFailed},
      {"the rename to its name fails", Then::kFailRename, RestoreResult::kWriteFailed},
      {"no record tells whose the copy is", Then::kLoseRecords, RestoreResult::kOriginUnknown},
      {"a folder stands at its name", Then::kFolderAtTheName, RestoreResult::kNoSave},
  };
  std::string original = MakeSave(SaveRecipe());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    editor_.backupFolder = Folder() + sep + "backup" + sep;
    std::string path = Put("Save001.bin", original);
    ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
    CloseSave(editor_);
    ASSERT_EQ(std::remove(path.c_str()), 0);
    if (row.then == Then::kLoseRecords) {
      ASSERT_EQ(std::remove((Backup(".work") + sep + "Save001.bin.origin").c_str()), 0);
    }
    if (row.then == Then::kFolderAtTheName) {
      ASSERT_TRUE(DirCreate(path.c_str()));
    }
    std::vector<std::string> kept = KeptContents(path);
    FileSystemScript script;
    script.failWrite = row.then == Then::kFailWrite ? 1 : 0;
    script.failRename = row.then == Then::kFailRename;
    {
      ScriptedFileSystem scripted(script);
      EXPECT_EQ(RestoreKeptCopy(editor_, path.c_str(), 1), row.expected);
    }
    if (row.expected == RestoreResult::kMadeAnew) {
      EXPECT_EQ(ReadFileBytes(path), original);
    } else if (row.then != Then::kFolderAtTheName) {
      EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_FALSE(std::filesystem::exists(path + ".restoring"));
    EXPECT_EQ(KeptContents(path), kept);
  }
}

#ifndef _WIN32
bool IsReadOnly(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && (status.st_mode & 0222) == 0;
}

// A read-only save opens for nothing but its copy is still made; made writable, it opens
// and is backed up over that copy, which was given ordinary attributes.
TEST_F(SafetyTest, AReadOnlyCopyBlocksNoLaterBackup) {
  std::string original = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", original);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  OpenSaveResult first = OpenSave(editor_, path.c_str());
  EXPECT_FALSE(first.opened);
  EXPECT_TRUE(first.backupMade);
  EXPECT_FALSE(IsReadOnly(Backup("Save001.bin")));

  // A stale read-only copy, as an older version left it, is replaced too.
  ASSERT_EQ(chmod(Backup("Save001.bin").c_str(), 0444), 0);
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  SaveFields(editor_, {{"", "", "", "", ""}});
  WriteFileBytes(path, Edited(Workflow::kStore, original));
  OpenSaveResult second = OpenSave(editor_, path.c_str());
  EXPECT_TRUE(second.opened);
  EXPECT_TRUE(second.backupMade);
  CloseSave(editor_);
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), Edited(Workflow::kStore, original));
  EXPECT_FALSE(IsReadOnly(Backup("Save001.bin")));
}

// Links and pipes put in the backup folder are neither followed nor opened: what they
// point at keeps its bytes and its mode, and nothing waits on a pipe.
TEST_F(SafetyTest, NothingInTheBackupFolderIsFollowedOrWaitedOn) {
  enum class Kind { kLinkToVictim, kPipe };
  struct Row {
    const char* name;  // inside the backup folder
    Kind kind;
  };
  const Row rows[] = {{"Save001.bin", Kind::kLinkToVictim},
                      {".work/Save001.bin.partial", Kind::kLinkToVictim},
                      {".work/Save001.bin.journal", Kind::kLinkToVictim},
                      {".work/Save001.bin.restoring", Kind::kLinkToVictim},
                      {".work/Save001.bin.keeping", Kind::kLinkToVictim},
                      {".work/Save001.bin.partial", Kind::kPipe},
                      {".work/Save001.bin.journal", Kind::kPipe},
                      {".work/Save001.bin.restoring", Kind::kPipe}};
  const std::string original = MakeSave(SaveRecipe());
  const std::string victimBytes = "not the program's";
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.name) + (row.kind == Kind::kPipe ? " as a pipe" : " as a link"));
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    editor_.backupFolder = Folder() + "/backup/";
    std::string path = Put("Save001.bin", original);
    std::string victim = Put("victim", victimBytes);
    ASSERT_EQ(chmod(victim.c_str(), 0400), 0);
    DirCreate(PathIn("backup").c_str());
    DirCreate(PathIn("backup/.work").c_str());
    std::string planted = Backup(row.name);
    if (row.kind == Kind::kPipe) {
      ASSERT_EQ(mkfifo(planted.c_str(), 0600), 0);
    } else {
      ASSERT_EQ(symlink(victim.c_str(), planted.c_str()), 0);
    }

    ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
    ASSERT_TRUE(SaveFields(editor_, {{"777", "", "", "", ""}}).Succeeded());
    EXPECT_EQ(RestoreKeptCopy(editor_, path.c_str(), 1), RestoreResult::kRestored);

    EXPECT_EQ(ReadFileBytes(path), original);
    struct stat status;
    ASSERT_EQ(lstat(victim.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0400u);
    EXPECT_EQ(ReadFileBytes(victim), victimBytes);
    chmod(victim.c_str(), 0600);
    for (const std::string& kept : KeptContents(path)) EXPECT_NE(kept, victimBytes);
  }
}
#endif

// The save is the very file its backup would be written to, however it is reached: the
// open touches nothing, since the copy would replace the save and the edit would go to a
// file no longer named.
TEST_F(SafetyTest, ASaveLyingWhereItsBackupWouldGoIsNotOpened) {
  enum class Reach { kSameFolder, kDotLevel, kHardLink, kLinkedFolder };
  struct Row {
    const char* name;
    Reach reach;
  };
  const Row rows[] = {
      {"the backup folder is the save's", Reach::kSameFolder},
      {"the folder spelled with a dot level", Reach::kDotLevel},
      {"the save is a hard link to the copy", Reach::kHardLink},
#ifndef _WIN32
      {"the folder reached through a link", Reach::kLinkedFolder},
#endif
  };
  const std::string sep(1, kSeparator);
  const std::string original = MakeSave(SaveRecipe());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    DirCreate(PathIn("sf").c_str());
    std::string copyPlace = Put("sf" + sep + "Save001.bin", original);
    std::string opened = copyPlace;
    editor_.backupFolder = PathIn("sf") + sep;
    switch (row.reach) {
      case Reach::kSameFolder:
        break;
      case Reach::kDotLevel:
        editor_.backupFolder = PathIn("sf") + sep + "." + sep;
        break;
      case Reach::kHardLink:
        DirCreate(PathIn("elsewhere").c_str());
        opened = PathIn("elsewhere" + sep + "Save001.bin");
        std::filesystem::create_hard_link(copyPlace, opened);
        break;
      case Reach::kLinkedFolder:
        std::filesystem::create_directory_symlink(PathIn("sf"), PathIn("link"));
        editor_.backupFolder = PathIn("link") + sep;
        break;
    }

    OpenSaveResult result = OpenSave(editor_, opened.c_str());
    EXPECT_TRUE(result.saveIsBackup);
    EXPECT_FALSE(result.opened);
    EXPECT_FALSE(result.backupMade);
    EXPECT_FALSE(IsSaveOpen(editor_));
    EXPECT_FALSE(SaveFields(editor_, {{"99", "", "", "", ""}}).saveWasOpen);
    EXPECT_EQ(ReadFileBytes(opened), original);
    EXPECT_EQ(ReadFileBytes(copyPlace), original);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathIn("sf"))) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"Save001.bin"});
  }
  // A save of that name elsewhere is backed up as ever.
  FileTestFolder::TearDown();
  FileTestFolder::SetUp();
  editor_.backupFolder = Folder() + sep + "backup" + sep;
  std::string path = Put("Save001.bin", original);
  OpenSaveResult result = OpenSave(editor_, path.c_str());
  EXPECT_FALSE(result.saveIsBackup);
  EXPECT_TRUE(result.backupMade);
}

// Calls `during` at every write until it answers true: a moment inside an edit.
std::function<bool()>& DuringWrite() {
  static std::function<bool()> during;
  return during;
}
bool WriteCallingBack(FileHandle file, const void* buffer, std::size_t count) {
  if (DuringWrite()) {
    std::function<bool()> during = DuringWrite();
    DuringWrite() = nullptr;  // the call may write itself
    if (!during()) DuringWrite() = during;
  }
  return PlatformFileSystem().write(file, buffer, count);
}

// Another open while an edit is under way (its journal written) is another run's check:
// it must neither take the edit for an interrupted one nor start one of its own.
TEST_F(SafetyTest, AnOpenDuringAnotherEditLeavesItsJournalAlone) {
  const std::string original = MakeSave(SaveRecipe());
  for (Workflow workflow : {Workflow::kStore, Workflow::kAdd}) {
    SCOPED_TRACE(workflow == Workflow::kStore ? "store" : "add");
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    std::string path = Put("Save001.bin", original);
    SaveEditor other;
    other.backupFolder = editor_.backupFolder;
    OpenSaveResult seen{};
    bool journalKept = false, asked = false;
    DuringWrite() = [&]() {
      if (!JournalStands("Save001.bin")) return false;
      std::string journal = ReadFileBytes(Journal("Save001.bin"));
      seen = OpenSave(other, path.c_str());
      CloseSave(other);
      journalKept = ReadFileBytes(Journal("Save001.bin")) == journal;
      asked = true;
      return true;
    };
    FileSystem table = PlatformFileSystem();
    table.write = WriteCallingBack;
    const FileSystem* previous = UseFileSystem(&table);
    Said said = Run(workflow, path);
    UseFileSystem(previous);
    DuringWrite() = nullptr;

    ASSERT_TRUE(asked);
    EXPECT_EQ(seen.interrupted, InterruptedEdit::kBusy);
    EXPECT_FALSE(seen.opened);
    EXPECT_FALSE(seen.backupMade);
    EXPECT_TRUE(journalKept);
    EXPECT_TRUE(said.editDone);
    EXPECT_EQ(FirstDifference(ReadFileBytes(path), Edited(workflow, original)), -1);
    EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), original);
    // Once the edit is over, the lock is free and the journal says the edit is whole.
    OpenSaveResult after = OpenSave(editor_, path.c_str());
    EXPECT_EQ(after.interrupted, InterruptedEdit::kNone);
    EXPECT_TRUE(after.backupMade);
    CloseSave(editor_);
    EXPECT_EQ(FirstDifference(ReadFileBytes(path), Edited(workflow, original)), -1);
  }
}

// A lock another run holds refuses an edit's start: nothing is written, and the save stays
// open for the edit to be tried again once the other is over.
TEST_F(SafetyTest, AnEditCannotStartWhileAnotherHoldsTheLock) {
  const std::string original = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", original);
  SaveEditor other;
  other.backupFolder = editor_.backupFolder;
  ASSERT_TRUE(OpenSave(other, path.c_str()).backupMade);
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  ASSERT_EQ(BeginEdit(other, "store", {}), EditGuard::kJournalled);
  SaveFieldsResult stored = SaveFields(editor_, {{"777", "", "", "", ""}});
  EXPECT_TRUE(stored.busy);
  EXPECT_FALSE(stored.journalFailed);
  EXPECT_FALSE(stored.Succeeded());
  EXPECT_EQ(AddItems(editor_, Rows({1})), AddItemsResult::kBusy);
  EXPECT_EQ(ReadFileBytes(path), original);
  ASSERT_TRUE(IsSaveOpen(editor_));
  FinishEdit(other);
  CloseSave(other);
  EXPECT_TRUE(SaveFields(editor_, {{"777", "", "", "", ""}}).Succeeded());
}

}  // namespace

namespace {

// Another program's write into the save at `at`, through a handle of its own.
void WriteInPlace(const std::string& path, std::int64_t at, const std::string& bytes) {
  const FileSystem& system = Platform();
  FileHandle file = system.open(path.c_str(), kOpenToReadWrite, kShareReadWrite);
  ASSERT_NE(file, kNoFileHandle) << path;
  EXPECT_TRUE(system.seek(file, at, kSeekFromStart, nullptr));
  EXPECT_TRUE(system.write(file, bytes.data(), bytes.size()));
  system.close(file);
}

// Another program cuts the save short, through a handle of its own.
void CutShort(const std::string& path, std::int64_t length) {
  const FileSystem& system = Platform();
  FileHandle file = system.open(path.c_str(), kOpenToReadWrite, kShareReadWrite);
  ASSERT_NE(file, kNoFileHandle) << path;
  EXPECT_TRUE(system.setLength(file, length));
  system.close(file);
}

// Moves the file's last-write time a minute on without writing a byte.
void Touch(const std::string& path) {
#ifdef _WIN32
  std::wstring wide(path.begin(), path.end());
  HANDLE file = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  FILETIME written;
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  ULARGE_INTEGER ticks;
  ticks.LowPart = written.dwLowDateTime;
  ticks.HighPart = written.dwHighDateTime;
  ticks.QuadPart += 600000000ULL;
  written.dwLowDateTime = ticks.LowPart;
  written.dwHighDateTime = ticks.HighPart;
  EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
#else
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  struct timespec times[2] = {status.st_atim, status.st_mtim};
  times[1].tv_sec += 60;
  EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

}  // namespace

// A save another program changed after the open is neither stored to nor added to: its
// bytes stay. One touched without a change stores as usual.
TEST_F(SafetyTest, ASaveChangedSinceTheOpenIsNotEdited) {
  const std::string original = MakeSave(SaveRecipe());
  std::string otherMoney = original;
  otherMoney[0xA2] = static_cast<char>(otherMoney[0xA2] ^ 0x55);
  // Another save of the same length: the same fields and bag, a byte of its own elsewhere.
  std::string another = original;
  another[0x40] = static_cast<char>(another[0x40] ^ 0x01);
  struct Row {
    const char* name;
    std::function<void(const std::string& path)> change;
    std::string expected;  // the other program's bytes, or empty: the edit goes on as usual
  };
  const Row rows[] = {
      {"the same length, the money changed", [&](const std::string& path) { WriteInPlace(path, 0xA2, otherMoney.substr(0xA2, 1)); },
       otherMoney},
      {"the length changed", [&](const std::string& path) { WriteInPlace(path, static_cast<std::int64_t>(original.size()), "x"); },
       original + "x"},
      // The stored level and the bag then lie beyond the end: the change is what is said.
      {"cut short before the first level", [&](const std::string& path) { CutShort(path, 0x150); },
       original.substr(0, 0x150)},
      {"replaced by another file of the same length",
       [&](const std::string& path) {
         std::string beside = Put("another.bin", another);
         // Windows renames nothing over a file held open: the other program writes it whole.
         if (!Platform().renameFile(beside.c_str(), path.c_str())) WriteInPlace(path, 0, another);
       },
       another},
      {"touched without a change", [&](const std::string& path) { Touch(path); }, std::string()},
  };
  for (const Row& row : rows) {
    for (Workflow workflow : {Workflow::kStore, Workflow::kAdd}) {
      SCOPED_TRACE(testing::Message() << row.name << (workflow == Workflow::kStore ? ", store" : ", add"));
      FileTestFolder::TearDown();
      FileTestFolder::SetUp();
      std::string path = Put("Save001.bin", original);
      ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
      row.change(path);
      bool changed = false;
      bool done = false;
      if (workflow == Workflow::kStore) {
        SaveFieldsResult stored = SaveFields(editor_, {{"777", "42", "", "", ""}});
        changed = stored.changedOnDisk;
        done = stored.Succeeded();
      } else {
        AddItemsResult added = AddItems(editor_, Rows({0, 5, 13}));
        changed = added == AddItemsResult::kChangedOnDisk;
        done = added == AddItemsResult::kDone;
      }
      CloseSave(editor_);
      if (row.expected.empty()) {
        EXPECT_TRUE(done);
        EXPECT_EQ(FirstDifference(ReadFileBytes(path), Edited(workflow, original)), -1);
      } else {
        EXPECT_TRUE(changed);
        EXPECT_FALSE(done);
        EXPECT_EQ(FirstDifference(ReadFileBytes(path), row.expected), -1);
        EXPECT_FALSE(JournalStands("Save001.bin"));
      }
    }
  }
}

// Another program writes between the check and the edit, then the edit fails: before the
// backup's bytes go back, the bytes found go into the history, the other program's with them.
struct WriteBeforeFailing {
  std::string path;
  std::string marker;
  int writes = 0;
};
WriteBeforeFailing& Intruder() {
  static WriteBeforeFailing plan;
  return plan;
}
FileHandle intrudedSave = kNoFileHandle;
FileHandle IntrudedOpen(const char* name, int mode, int share) {
  FileHandle file = Platform().open(name, mode, share);
  if (Intruder().path == name && mode == kOpenToReadWrite) intrudedSave = file;
  return file;
}
bool IntrudedWrite(FileHandle file, const void* buffer, std::size_t count) {
  if (file != intrudedSave || ++Intruder().writes != 1) return Platform().write(file, buffer, count);
  WriteInPlace(Intruder().path, 0x40, Intruder().marker);
  Platform().write(file, buffer, count / 2);
  return false;
}

TEST_F(SafetyTest, AFailedEditAfterAnotherProgramsChangeKeepsThatProgramsBytes) {
  const std::string original = MakeSave(SaveRecipe());
  const std::string marker = "OTHER PROGRAM";
  for (Workflow workflow : {Workflow::kStore, Workflow::kAdd}) {
    SCOPED_TRACE(workflow == Workflow::kStore ? "store" : "add");
    FileTestFolder::TearDown();
    FileTestFolder::SetUp();
    std::string path = Put("Save001.bin", original);
    Intruder() = WriteBeforeFailing{path, marker, 0};
    intrudedSave = kNoFileHandle;
    FileSystem table = Platform();
    table.open = IntrudedOpen;
    table.write = IntrudedWrite;
    const FileSystem* previous = UseFileSystem(&table);
    Said said = Run(workflow, path);
    UseFileSystem(previous);
    ASSERT_GE(Intruder().writes, 1) << "the save was never written";
    EXPECT_FALSE(said.editDone);
    EXPECT_FALSE(said.saveDamaged);
    EXPECT_EQ(FirstDifference(ReadFileBytes(path), original), -1);
    bool keptTheirs = false;
    for (const KeptCopy& copy : KeptCopies(editor_, path.c_str())) {
      std::string bytes = ReadFileBytes(copy.path);
      if (copy.interrupted && bytes.compare(0x40, marker.size(), marker) == 0) keptTheirs = true;
    }
    EXPECT_TRUE(keptTheirs) << "the other program's bytes went";
  }
}
