// jichuan-save's one-line reasons for the failures a player cannot easily stage from a
// shell: the save held by another program (a real open that shares nothing, through the
// platform's own seam) and a full disk (a seam that refuses to grow files past a limit);
// and the journal of an edit killed half way, left behind when a newer save took its place.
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

// The platform's seam, except that no write may take a file past kDiskLimit bytes: such a
// write stores nothing and fails as a full disk does.
constexpr std::int64_t kDiskLimit = 4000;
bool diskRefusedWrite = false;

bool WriteWithinDisk(FileHandle file, const void* buffer, std::size_t count) {
  const FileSystem& platform = PlatformFileSystem();
  std::int64_t position = 0;
  if (platform.seek(file, 0, kSeekFromCurrent, &position) && position + static_cast<std::int64_t>(count) > kDiskLimit) {
    diskRefusedWrite = true;
    return false;
  }
  return platform.write(file, buffer, count);
}

FileErrorKind LastErrorOfFullDisk() {
  return diskRefusedWrite ? FileErrorKind::kDiskFull : PlatformFileSystem().lastError();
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

class SystemReasonsTest : public FileTestFolder {};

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

}  // namespace
