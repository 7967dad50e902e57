// jichuan-save's one-line reasons for the failures a player cannot easily stage from a
// shell: the save held by another program (a real open that shares nothing, through the
// platform's own seam) and a full disk (a seam that refuses to grow files past a limit);
// the journal of an edit killed half way, left behind when a newer save took its place; and
// a save another program writes between the command's read and its write.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/save_command.h"
#include "commands/file_system.h"
#include "editor/save_editor.h"
#include "editor/journal.h"
#include "tests/commands/file_test_folder.h"
#include "tools/save_maker.h"

namespace {

#ifdef _WIN32
#define TEST_SEPARATOR "\\"
#else
#define TEST_SEPARATOR "/"
#endif

// The platform's seam, except that no write may take a file past diskLimit bytes: such a
// write stores nothing and fails as a full disk does.
std::int64_t diskLimit = 4000;
bool diskRefusedWrite = false;

bool WriteWithinDisk(FileHandle file, const void* buffer, std::size_t count) {
  const FileSystem& platform = PlatformFileSystem();
  std::int64_t position = 0;
  if (platform.seek(file, 0, kSeekFromCurrent, &position) && position + static_cast<std::int64_t>(count) > diskLimit) {
    diskRefusedWrite = true;
    return false;
  }
  return platform.write(file, buffer, count);
}

FileErrorKind LastErrorOfFullDisk() {
  return diskRefusedWrite ? FileErrorKind::kDiskFull : PlatformFileSystem().lastError();
}

// An open that fails after a refused write fails for its own reason, not the full disk.
FileHandle OpenAfterFullDisk(const char* name, int mode, int share) {
  FileHandle file = PlatformFileSystem().open(name, mode, share);
  if (file == kNoFileHandle) diskRefusedWrite = false;
  return file;
}

// Only a field's write is exactly four bytes: the copy, the journal and the read-back are not.
bool WriteRefusingFields(FileHandle file, const void* buffer, std::size_t count) {
  if (count == 4) {
    diskRefusedWrite = true;
    return false;
  }
  return PlatformFileSystem().write(file, buffer, count);
}

enum class Condition { kHeldByAnotherOpen, kFullDisk, kFieldWriteRefused };

struct ReasonCase {
  const char* what;
  Condition condition;
  std::vector<std::string> arguments;  // "SAVE" and "BACKUPS" stand for the paths
  int status;
  std::string error;  // "SAVE" stands for the save's path
  std::string outLine;  // the start of a line standard output must hold; empty: it must be empty
};

class SystemReasonsTest : public FileTestFolder {
 public:
  using FileTestFolder::WriteWholeFile;  // for a seam that plays another program
};

TEST_F(SystemReasonsTest, AFailureNamesTheSaveAndTheSystemsReasonAndLeavesTheSaveAlone) {
  const ReasonCase cases[] = {
      {"show while held",
       Condition::kHeldByAnotherOpen,
       {"show", "SAVE"},
       1,
       "jichuan-save: cannot open SAVE: in use by another program\n",
       ""},
      {"set while held",
       Condition::kHeldByAnotherOpen,
       {"set", "SAVE", "--money", "1", "--backup-dir", "BACKUPS"},
       1,
       "jichuan-save: cannot open SAVE: in use by another program\n",
       ""},
      {"items dry run while held",
       Condition::kHeldByAnotherOpen,
       {"items", "SAVE", "1", "--dry-run"},
       1,
       "jichuan-save: cannot open SAVE: in use by another program\n",
       ""},
      // A failure prints only itself: no line that reads as a change made or planned.
      {"items growing the save",
       Condition::kFullDisk,
       {"items", "SAVE", "0", "1", "2", "3", "--backup-dir", "BACKUPS"},
       1,
       "jichuan-save: cannot write SAVE: disk full; the save is as it was\n",
       ""},
      {"set whose field write is refused",
       Condition::kFieldWriteRefused,
       {"set", "SAVE", "--money", "1", "--backup-dir", "BACKUPS"},
       1,
       "jichuan-save: cannot write money to SAVE: disk full; the save is as it was\n",
       ""},
  };
  SaveRecipe recipe;
  recipe.size = 3990;  // four records in place of three take it past the limit
  const std::string bytes = MakeSave(recipe);
  const std::string save = PathOf("Save001.bin");
  const std::string backups = PathOf("backups");
  for (const ReasonCase& reason : cases) {
    SCOPED_TRACE(reason.what);
    WriteWholeFile(save, bytes);
    std::vector<std::string> arguments = {"jichuan-save"};
    for (const std::string& argument : reason.arguments) {
      arguments.push_back(argument == "SAVE" ? save : argument == "BACKUPS" ? backups : argument);
    }
    std::string expected = reason.error;
    expected.replace(expected.find("SAVE"), 4, save);

    diskRefusedWrite = false;
    FileHandle held = kNoFileHandle;
    FileSystem fullDisk = PlatformFileSystem();
    fullDisk.write = reason.condition == Condition::kFieldWriteRefused ? WriteRefusingFields : WriteWithinDisk;
    fullDisk.lastError = LastErrorOfFullDisk;
    const FileSystem* previous = nullptr;
    if (reason.condition == Condition::kHeldByAnotherOpen) {
      held = PlatformFileSystem().open(save.c_str(), 3, 4);  // read and write, sharing nothing
      ASSERT_NE(held, kNoFileHandle);
    } else {
      previous = UseFileSystem(&fullDisk);
    }
    std::string out, error;
    int status = RunSaveCommand(arguments, &out, &error);
    if (held != kNoFileHandle) PlatformFileSystem().close(held);
    if (previous != nullptr) UseFileSystem(previous);

    EXPECT_EQ(status, reason.status) << out;
    EXPECT_EQ(error, expected);
    if (reason.outLine.empty()) {
      EXPECT_EQ(out, "");
    } else {
      EXPECT_NE(("\n" + out).find("\n" + reason.outLine), std::string::npos) << out;
      EXPECT_EQ(out.find("now holds"), std::string::npos) << out;
    }
    EXPECT_EQ(ReadWholeFile(save), bytes);
  }
}

// The platform's seam, except that nothing may be written in a folder whose path holds
// refusedFolder: such a write, a new name or a new level fails with refusedKind.
std::string refusedFolder;
FileErrorKind refusedKind = FileErrorKind::kNone;
bool folderRefusedWrite = false;

bool InRefusedFolder(const char* path) {
  std::string text = path;
  for (char separator : {'/', '\\'}) {
    if (text.find(separator + refusedFolder + separator) != std::string::npos) return true;
    if (text.size() > refusedFolder.size() && text.compare(text.size() - refusedFolder.size(), std::string::npos,
                                                           refusedFolder) == 0 &&
        text[text.size() - refusedFolder.size() - 1] == separator)
      return true;
  }
  return false;
}

bool Refuse() {
  folderRefusedWrite = true;
  return false;
}

FileHandle OpenRefusingFolder(const char* name, int mode, int share) {
  bool reads = mode == 1 || mode == 8;
  if (!reads && InRefusedFolder(name)) {
    Refuse();
    return kNoFileHandle;
  }
  return PlatformFileSystem().open(name, mode, share);
}
bool CreateRefusingFolder(const char* path) { return InRefusedFolder(path) ? Refuse() : PlatformFileSystem().createDirectory(path); }
bool CopyRefusingFolder(const char* from, const char* to) {
  return InRefusedFolder(to) ? Refuse() : PlatformFileSystem().copyFile(from, to);
}
bool RenameRefusingFolder(const char* from, const char* to) {
  return InRefusedFolder(to) ? Refuse() : PlatformFileSystem().renameFile(from, to);
}
FileErrorKind LastErrorOfRefusedFolder() {
  return folderRefusedWrite ? refusedKind : PlatformFileSystem().lastError();
}

// A backup that a folder of the backup folder refuses names that folder and the system's
// reason, not the copy; the save is left as it was.
TEST_F(SystemReasonsTest, ABackupAFolderRefusesNamesTheFolderAndTheReason) {
  struct FolderCase {
    const char* what;
    const char* folder;  // of the backup folder's own, refused; null: a disk full past 1000 bytes a file
    FileErrorKind kind;
    std::vector<std::string> arguments;  // "SAVE" and "BACKUPS" stand for the paths
    std::string error;                   // "SAVE" and "BACKUPS" stand for the paths
  };
  const FolderCase cases[] = {
      {"set, its history refused",
       "history",
       FileErrorKind::kPermissionDenied,
       {"set", "SAVE", "--money", "1", "--backup-dir", "BACKUPS"},
       "jichuan-save: cannot back up SAVE: cannot write in BACKUPS" TEST_SEPARATOR
       "history: permission denied; the save was left unchanged\n"},
      {"items, its working files refused",
       ".work",
       FileErrorKind::kReadOnlyFileSystem,
       {"items", "SAVE", "2", "--backup-dir", "BACKUPS"},
       "jichuan-save: cannot back up SAVE: cannot write in BACKUPS" TEST_SEPARATOR
       ".work: read-only file system; the save was left unchanged\n"},
      {"restore, the disk full where the copy is taken aside",
       ".work",
       FileErrorKind::kDiskFull,
       {"restore", "SAVE", "--backup-dir", "BACKUPS"},
       "jichuan-save: cannot restore SAVE: cannot write in BACKUPS" TEST_SEPARATOR
       ".work: disk full; nothing changed\n"},
      // A full disk may still take a new empty file: then no folder is to blame.
      {"restore, the disk full for the copy's bytes",
       nullptr,
       FileErrorKind::kDiskFull,
       {"restore", "SAVE", "--backup-dir", "BACKUPS"},
       "jichuan-save: cannot open or back up SAVE: disk full; nothing changed\n"},
  };
  const std::string save = PathOf("Save001.bin");
  const std::string backups = PathOf("backups");
  SaveRecipe recipe;
  for (const FolderCase& refused : cases) {
    SCOPED_TRACE(refused.what);
    std::filesystem::remove_all(backups);
    WriteWholeFile(save, MakeSave(recipe));
    // A copy to restore, and one for the history to take when the save differs from it.
    std::string out, error;
    ASSERT_EQ(RunSaveCommand({"jichuan-save", "set", save, "--money", "7", "--backup-dir", backups}, &out, &error), 0)
        << error;
    const std::string before = ReadWholeFile(save);
    std::vector<std::string> arguments = {"jichuan-save"};
    for (const std::string& argument : refused.arguments) {
      arguments.push_back(argument == "SAVE" ? save : argument == "BACKUPS" ? backups : argument);
    }
    std::string expected = refused.error;
    expected.replace(expected.find("SAVE"), 4, save);
    if (expected.find("BACKUPS") != std::string::npos) expected.replace(expected.find("BACKUPS"), 7, backups);

    refusedFolder = refused.folder != nullptr ? refused.folder : "";
    refusedKind = refused.kind;
    folderRefusedWrite = false;
    FileSystem refusing = PlatformFileSystem();
    refusing.open = OpenRefusingFolder;
    refusing.createDirectory = CreateRefusingFolder;
    refusing.copyFile = CopyRefusingFolder;
    refusing.renameFile = RenameRefusingFolder;
    refusing.lastError = LastErrorOfRefusedFolder;
    FileSystem fullDisk = PlatformFileSystem();
    fullDisk.open = OpenAfterFullDisk;
    fullDisk.write = WriteWithinDisk;
    fullDisk.lastError = LastErrorOfFullDisk;
    diskLimit = 1000;
    diskRefusedWrite = false;
    const FileSystem* previous = UseFileSystem(refused.folder != nullptr ? &refusing : &fullDisk);
    out.clear();
    error.clear();
    int status = RunSaveCommand(arguments, &out, &error);
    UseFileSystem(previous);
    diskLimit = 4000;

    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(error, expected);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ReadWholeFile(save) == before);
  }
}

// A store killed after its journal, then a newer save copied over the same path: the
// command says in one line that the journal was stale, and works on the newer save.
TEST_F(SystemReasonsTest, AStaleJournalIsDroppedWithOneLineAndTheNewerSaveIsUsed) {
  struct StaleCase {
    const char* what;
    std::vector<std::string> arguments;  // "SAVE" and "BACKUPS" stand for the paths
    bool setsMoneyToOne;
  };
  const StaleCase cases[] = {
      {"show", {"show", "SAVE", "--backup-dir", "BACKUPS"}, false},
      {"set", {"set", "SAVE", "--money", "1", "--backup-dir", "BACKUPS"}, true},
  };
  SaveRecipe recipe;
  const std::string original = MakeSave(recipe);
  recipe.size = original.size() + 100;
  recipe.money = 777;
  const std::string newer = MakeSave(recipe);
  const std::string save = PathOf("Save001.bin");
  const std::string backups = PathOf("backups");
  for (const StaleCase& stale : cases) {
    SCOPED_TRACE(stale.what);
    std::filesystem::remove_all(backups);
    WriteWholeFile(save, original);
    {
      SaveEditor editor;
      editor.backupFolder = backups;
      ASSERT_TRUE(OpenSave(editor, save.c_str()).backupMade);
      const std::int64_t money = kMoneyOffset;
      std::vector<ResultPart> stored = {{true, 0, money, ""},
                                        {false, 0, 4, std::string("\x01\0\0\0", 4)},
                                        {true, money + 4, static_cast<std::int64_t>(original.size()) - money - 4, ""}};
      ASSERT_EQ(BeginEdit(editor, "store", stored), EditGuard::kJournalled);
      CloseSave(editor);  // killed here: the journal stays
    }
    WriteWholeFile(save, newer);
    std::vector<std::string> arguments = {"jichuan-save"};
    for (const std::string& argument : stale.arguments) {
      arguments.push_back(argument == "SAVE" ? save : argument == "BACKUPS" ? backups : argument);
    }

    std::string out, error;
    EXPECT_EQ(RunSaveCommand(arguments, &out, &error), 0) << error;
    EXPECT_EQ(error, "jichuan-save: " + save +
                         " is not what its unfinished last change could have left (a newer save took its place); it "
                         "was kept as it is and the old journal dropped\n");
    std::string expected = newer;
    if (stale.setsMoneyToOne) expected.replace(kMoneyOffset, 4, std::string("\x01\0\0\0", 4));
    EXPECT_TRUE(ReadWholeFile(save) == expected);
    // The next command finds nothing left to say.
    std::string againOut, againError;
    EXPECT_EQ(RunSaveCommand({"jichuan-save", "show", save, "--backup-dir", backups}, &againOut, &againError), 0);
    EXPECT_EQ(againError, "");
  }
}

// The platform's seam, except that opening the save to change it (after the command's read,
// before its backup and write) first lets another program write its own bytes into it.
std::string changedSave;
std::string otherProgramsBytes;
FileHandle OpenAfterAnotherProgramWrote(const char* name, int mode, int share) {
  const bool reads = mode == 1 || mode == 8;
  if (!reads && changedSave == name) SystemReasonsTest::WriteWholeFile(changedSave, otherProgramsBytes);
  return PlatformFileSystem().open(name, mode, share);
}

// set and items check the save against their own read just before writing: what another
// program wrote in between stays, nothing is written, and the exit status says so.
TEST_F(SystemReasonsTest, ASaveChangedBetweenTheReadAndTheWriteIsNotWritten) {
  const std::vector<std::vector<std::string>> commands = {
      {"set", "SAVE", "--money", "1", "--backup-dir", "BACKUPS"},
      {"items", "SAVE", "0", "5", "--backup-dir", "BACKUPS"},
  };
  const std::string original = MakeSave(SaveRecipe());
  std::string theirs = original;
  theirs[kMoneyOffset] = static_cast<char>(theirs[kMoneyOffset] ^ 0x55);
  const std::string save = PathOf("Save001.bin");
  const std::string backups = PathOf("backups");
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    WriteWholeFile(save, original);
    changedSave = save;
    otherProgramsBytes = theirs;
    FileSystem openingLate = PlatformFileSystem();
    openingLate.open = OpenAfterAnotherProgramWrote;
    std::vector<std::string> arguments = {"jichuan-save"};
    for (const std::string& argument : command)
      arguments.push_back(argument == "SAVE" ? save : argument == "BACKUPS" ? backups : argument);

    const FileSystem* previous = UseFileSystem(&openingLate);
    std::string out, error;
    const int status = RunSaveCommand(arguments, &out, &error);
    UseFileSystem(previous);

    EXPECT_EQ(status, 1) << out;
    EXPECT_EQ(error, "jichuan-save: " + save +
                         " was changed by another program after it was read; nothing was written; run the command again\n");
    EXPECT_TRUE(ReadWholeFile(save) == theirs);
  }
}

}  // namespace
