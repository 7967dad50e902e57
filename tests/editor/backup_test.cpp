// The backup that OpenSave makes: its name, its folder, that it is reported and that it
// reaches the disk before the save is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstddef>
#include <filesystem>

#include "editor/restore.h"
#include "editor/save_editor.h"
#include "tests/editor/save_test_support.h"

namespace {

TEST(BackupName, RightmostElevenBytesOrTheFileName) {
  struct Case {
    const char* path;
    PathEncoding encoding;
    const char* name;  // "": no backup
  };
  const PathEncoding gbk = PathEncoding::kGbk, utf8 = PathEncoding::kUtf8;
  const Case cases[] = {
      {"D:\\ipad\\saves\\Save001.bin", gbk, "Save001.bin"},
      {"/home/player/saves/Save001.bin", utf8, "Save001.bin"},
      {"a.bin", gbk, "a.bin"},  // shorter than 11: the whole path
      {"C:\\s\\ab.bin", gbk, "ab.bin"},  // exactly 11 bytes, drive letter and all
      {"D:\\ipad\\saves\\a.bin", gbk, "a.bin"},  // a short file name would take "saves\a.bin"
      {"/tmp/saves/a.bin", utf8, "a.bin"},
      {"C:\\game\\..\\..\\a.bin", gbk, "a.bin"},  // "..\..\a.bin" would climb out
      {"/srv/x/../../a.bin", utf8, "a.bin"},
      {"C:\\data\\x:Save01.bin", gbk, "Save01.bin"},  // a drive colon
      // The cut falls on the trail byte of 档 (B5 B5): the file's own name instead.
      {"D:\\x\\\xB4\xE6\xB5\xB5" "123456.bin", gbk, "\xB4\xE6\xB5\xB5" "123456.bin"},
      // The cut falls on the lead byte of 档: the 11 bytes are whole characters.
      {"D:\\x\\\xB4\xE6\xB5\xB5" "12345.bin", gbk, "\xB5\xB5" "12345.bin"},
      // In UTF-8 the cut falls inside 档 (E6 A1 A3).
      {"/x/\xE5\xAD\x98\xE6\xA1\xA3" "12345.bin", utf8, "\xE5\xAD\x98\xE6\xA1\xA3" "12345.bin"},
      // A trail byte of 0x5C is no separator in GBK.
      {"D:\\s\\\x81\x5C" "12345.bin", gbk, "\x81\x5C" "12345.bin"},
      {"D:\\games\\NUL.savedat", gbk, ""},  // a device, with or without extension
      {"D:\\games\\x\\com1.bin", gbk, ""},
      {"D:\\games\\save\\Aux", gbk, ""},
      {"D:\\games\\Save001.bin.", gbk, ""},  // Windows drops a trailing dot or space
      {"D:\\games\\Save001.bin ", gbk, ""},
      {"D:\\games\\..", gbk, ""},
      {"D:\\games\\longfolder\\", gbk, ""},
      {"", gbk, ""},
      {"D:\\game\\a?b*c.bin", gbk, ""},  // characters no Windows name holds
      {"D:\\game\\Save\x01.bin", gbk, ""},
      {"D:\\game\\Save.bin\xB4", gbk, ""},  // half a character at the end
  };
  for (const Case& row : cases) {
    EXPECT_EQ(BackupName(row.path, row.encoding), row.name) << row.path;
  }
}

class BackupTest : public SaveTest {
 protected:
  std::string Backup(const std::string& name) const { return editor_.backupFolder + name; }
  void MakeFolder(const std::string& path) { ASSERT_TRUE(DirCreate(path.c_str())) << path; }
};

TEST_F(BackupTest, CopiesTheSaveAsItWasAtEachOpen) {
  std::string save = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", save);
  OpenSaveResult opened = OpenSave(editor_, path.c_str());
  EXPECT_TRUE(opened.opened);
  EXPECT_TRUE(opened.backupMade);
  EXPECT_EQ(opened.backupPath, Backup("Save001.bin"));
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), save);

  SaveFields(editor_, {{"77", "", "", "", ""}});
  std::string stored = ReadFileBytes(path);
  ASSERT_NE(stored, save);
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), save);
  EXPECT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), stored);
}

TEST_F(BackupTest, SavesEndingInTheSameElevenBytesShareOneCopy) {
  MakeFolder(PathIn("one"));
  MakeFolder(PathIn("two"));
  SaveRecipe other;
  other.money = 1;
  std::string first = Put("one" + std::string(1, kSeparator) + "Save001.bin", MakeSave(SaveRecipe()));
  std::string second = Put("two" + std::string(1, kSeparator) + "Save001.bin", MakeSave(other));
  EXPECT_TRUE(OpenSave(editor_, first.c_str()).backupMade);
  EXPECT_TRUE(OpenSave(editor_, second.c_str()).backupMade);
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), MakeSave(other));
}

TEST_F(BackupTest, EveryLevelOfTheFolderIsMade) {
  editor_.backupFolder = Folder() + kSeparator + "a" + kSeparator + "b" + kSeparator + "c";  // no separator at the end
  std::string path = Put("Save001.bin", MakeSave(SaveRecipe()));
  OpenSaveResult opened = OpenSave(editor_, path.c_str());
  EXPECT_TRUE(opened.backupMade);
  EXPECT_EQ(opened.backupPath, editor_.backupFolder + kSeparator + "Save001.bin");
  EXPECT_TRUE(FileExists(opened.backupPath));
}

// "saves/a.bin" would need a subfolder; "../../a.bin" would land beside the test folder.
TEST_F(BackupTest, NamesThatAreNoPlainFileNameUseTheFileName) {
  const std::string sep(1, kSeparator);
  MakeFolder(PathIn("saves"));
  std::string shortName = Put("saves" + sep + "a.bin", "short");
  OpenSaveResult opened = OpenSave(editor_, shortName.c_str());
  EXPECT_TRUE(opened.backupMade);
  EXPECT_EQ(opened.backupPath, Backup("a.bin"));
  EXPECT_EQ(ReadFileBytes(Backup("a.bin")), "short");
  EXPECT_FALSE(FileExists(Backup("saves" + sep + "a.bin")));

  MakeFolder(PathIn("d1"));
  MakeFolder(PathIn("d1" + sep + "d2"));
  std::string climbing = PathIn("d1" + sep + "d2" + sep + ".." + sep + ".." + sep + "b.bin");
  Put("b.bin", "climbing");
  // The plain 11-byte name would put the copy at backup/../../b.bin, beside the test folder.
  std::error_code ignored;
  std::filesystem::remove(folder_.parent_path() / "b.bin", ignored);
  opened = OpenSave(editor_, climbing.c_str());
  EXPECT_TRUE(opened.opened);
  EXPECT_TRUE(opened.backupMade);
  EXPECT_EQ(opened.backupPath, Backup("b.bin"));
  EXPECT_EQ(ReadFileBytes(Backup("b.bin")), "climbing");
  EXPECT_FALSE(std::filesystem::exists(folder_.parent_path() / "b.bin"));
}

TEST_F(BackupTest, ACutDoubleByteCharacterUsesTheFileName) {
  editor_.pathEncoding = PathEncoding::kGbk;
  const std::string name = "\xB4\xE6\xB5\xB5" "123456.bin";  // 存档123456.bin
  std::string path = Put(name, "gbk");
  OpenSaveResult opened = OpenSave(editor_, path.c_str());
  EXPECT_TRUE(opened.backupMade);
  EXPECT_EQ(opened.backupPath, Backup(name));
  EXPECT_EQ(ReadFileBytes(Backup(name)), "gbk");
}

#ifndef _WIN32
TEST_F(BackupTest, ACutUtf8CharacterUsesTheFileName) {
  editor_.pathEncoding = PathEncoding::kUtf8;
  const std::string name = "\xE5\xAD\x98\xE6\xA1\xA3" "12345.bin";  // 存档12345.bin
  std::string path = Put(name, "utf8");
  OpenSaveResult opened = OpenSave(editor_, path.c_str());
  EXPECT_TRUE(opened.backupMade);
  EXPECT_EQ(ReadFileBytes(Backup(name)), "utf8");
}
#endif

TEST_F(BackupTest, AFailedBackupIsReported) {
  std::string path = Put("Save001.bin", MakeSave(SaveRecipe()));
  struct Case {
    const char* name;
    int failWrite;
    bool failFlush;
    bool folderIsAFile;
  };
  const Case cases[] = {
      {"the copy's write fails", 1, false, false},
      {"the flush fails", 0, true, false},
      {"the folder cannot be made", 0, false, true},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    editor_.backupFolder = PathIn("backup") + kSeparator;
    if (row.folderIsAFile) editor_.backupFolder = Put("blocker", "") + kSeparator;
    FileSystemScript script;
    script.failWrite = row.failWrite;
    script.failFlush = row.failFlush;
    ScriptedFileSystem scripted(script);
    OpenSaveResult opened = OpenSave(editor_, path.c_str());
    EXPECT_TRUE(opened.opened);
    EXPECT_FALSE(opened.backupMade);
  }
  // No plain name at all: no copy, and an empty path says so.
  OpenSaveResult opened = OpenSave(editor_, PathIn("nul.bin").c_str());
  EXPECT_FALSE(opened.backupMade);
  EXPECT_EQ(opened.backupPath, "");
}

TEST_F(BackupTest, TheCopyIsTriedAlsoWhenTheOpenFails) {
  ScriptedFileSystem diary;
  OpenSaveResult opened = OpenSave(editor_, PathIn("Missing.bin").c_str());
  EXPECT_FALSE(opened.opened);
  EXPECT_FALSE(opened.backupMade);
  // Read as it may be, after the open to change it failed.
  std::vector<std::string>& events = ScriptedFileSystem::Script().diary;
  const std::string readAttempt = "read " + PathIn("Missing.bin") + " as ";
  EXPECT_NE(std::find_if(events.begin(), events.end(),
                         [&](const std::string& event) { return event.compare(0, readAttempt.size(), readAttempt) == 0; }),
            events.end());
}

// A save that cannot be opened to be changed is still backed up, and its copy's time is when
// it was kept, as every copy's is, not when the save was last written.
TEST_F(BackupTest, AReadOnlySaveIsCopiedAndItsCopyIsTimedWhenKept) {
  const std::string bytes = MakeSave(SaveRecipe());
  std::string path = Put("Save001.bin", bytes);
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));
  std::filesystem::permissions(path, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
  const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
  OpenSaveResult opened = OpenSave(editor_, path.c_str());
  std::filesystem::permissions(path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
  EXPECT_FALSE(opened.opened);
  ASSERT_TRUE(opened.backupMade);
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), bytes);
  std::vector<KeptCopy> copies = KeptCopies(editor_, path.c_str());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_GE(copies[0].modified, before - 5);
}

// The copy is written from the open save under a temporary name, flushed, and only then
// renamed over the old copy; all of it before the first write to the save.
TEST_F(BackupTest, TheCopyReachesTheDiskBeforeTheSaveIsWritten) {
  std::string path = Put("Save001.bin", MakeSave(SaveRecipe()));
  ScriptedFileSystem diary;
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).backupMade);
  std::string saveHandle = std::to_string(static_cast<long long>(RegisteredFileHandle(editor_.saveFile)));
  ASSERT_EQ(WriteSaveField(editor_, "a2", 4, "5"), FieldWrite::kWritten);

  const std::vector<std::string>& events = ScriptedFileSystem::Script().diary;
  std::ptrdiff_t end = static_cast<std::ptrdiff_t>(events.size());
  std::string partialOpen = "open " + Backup(".work" + std::string(1, kSeparator) + "Save001.bin") + ".partial as ";
  auto opened = std::find_if(events.begin(), events.end(),
                             [&](const std::string& event) { return event.compare(0, partialOpen.size(), partialOpen) == 0; });
  ASSERT_NE(opened, events.end());
  // From the copy's open on: a handle number closed before may have been another file's.
  auto at = [&events, opened](const std::string& event) { return std::find(opened, events.end(), event) - events.begin(); };
  std::string partialHandle = opened->substr(partialOpen.size());
  std::ptrdiff_t written = at("write " + partialHandle);
  std::ptrdiff_t flush = at("flush " + partialHandle);
  std::ptrdiff_t rename = at("rename to " + Backup("Save001.bin"));
  std::ptrdiff_t write = at("write " + saveHandle);
  EXPECT_LT(opened - events.begin(), written);
  EXPECT_LT(written, flush);
  EXPECT_LT(flush, rename);
  EXPECT_LT(rename, write);
  EXPECT_LT(write, end);
  EXPECT_EQ(ReadFileBytes(Backup("Save001.bin")), MakeSave(SaveRecipe()));
}

}  // namespace
