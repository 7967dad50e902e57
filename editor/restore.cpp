// The copies kept of a save, listed and restored.
#include "editor/restore.h"

#include "commands/file_registry.h"
#include "commands/file_system.h"
#include "editor/backup_folder.h"
#include "editor/journal.h"
#include "editor/system_file.h"

namespace {

const FileSystem& System() { return CurrentFileSystem(); }

// Whole under a working name beside the save, flushed and read back, then renamed: a crash
// never leaves half a save under its name.
RestoreResult MakeSaveAnew(const std::string& copyPath, const std::string& savePath) {
  std::string partial = savePath + kRestoringSuffix;
  std::string hash;
  {
    SystemFile from(copyPath, kOpenPlainToRead);
    SystemFile to = SystemFile::New(partial);
    if (from.IsOpen() && to.IsOpen()) hash = CopyInto(from.Handle(), to.Handle());
  }
  bool made = !hash.empty() && HashOfFile(partial, kOpenPlainToRead) == hash;
  if (made && System().renameFile(partial.c_str(), savePath.c_str())) return RestoreResult::kMadeAnew;
  System().removeFile(partial.c_str());
  return RestoreResult::kWriteFailed;
}

}  // namespace

std::vector<KeptCopy> KeptCopies(const SaveEditor& editor, const char* savePath) {
  SaveKeys keys;
  if (!KeysOf(editor, savePath, &keys)) return {};
  return KeptCopiesOf(keys.folder, keys.name, savePath);
}

RestoreResult RestoreKeptCopy(SaveEditor& editor, const char* savePath, int number) {
  std::vector<KeptCopy> copies = KeptCopies(editor, savePath);
  if (number < 1 || static_cast<std::size_t>(number) > copies.size()) return RestoreResult::kNoSuchCopy;
  SaveKeys keys;
  KeysOf(editor, savePath, &keys);
  bool saveMissing = false;
  {
    SystemFile save(savePath, kOpenToRead);
    saveMissing = !save.IsOpen() && LastFileError() == FileErrorKind::kNotFound;
    if (!save.IsOpen() && !saveMissing) return RestoreResult::kNoSave;
  }
  const std::string& chosenPath = copies[static_cast<std::size_t>(number) - 1].path;
  std::string origin = SaveOfKeptCopy(keys.folder, keys.name, chosenPath);
  // Copies from before these records were kept tell nothing and may be restored.
  if (!origin.empty() && !SameFullPath(origin, FullPathOf(savePath))) return RestoreResult::kOtherSave;
  // Nothing of a deleted save is left to tell its copies from another's: only a record may.
  if (saveMissing) return origin.empty() ? RestoreResult::kOriginUnknown : MakeSaveAnew(chosenPath, savePath);
  // The chosen copy may be the one the open is about to move into the history: it is
  // taken aside first, whole under a working name, never through a link.
  if (!LinkAmongOwnFolders(keys.folder).empty() || !PrepareWorkFolder(keys.folder)) return RestoreResult::kOpenFailed;
  std::string chosen = WorkFolder(keys.folder) + keys.name + kRestoringSuffix;
  {
    SystemFile from(copies[static_cast<std::size_t>(number) - 1].path, kOpenPlainToRead);
    SystemFile to = SystemFile::New(chosen);
    bool copied = from.IsOpen() && to.IsOpen() && StreamFile(from.Handle(), to.Handle()).done;
    if (!to.IsOpen() || !to.FlushAndClose() || !copied) {
      System().removeFile(chosen.c_str());
      return RestoreResult::kOpenFailed;
    }
  }
  // Read through this handle from now on: the open clears the working files a killed run
  // left, this one among them.
  SystemFile chosenCopy(chosen, kOpenPlainToRead);
  OpenSaveResult opened = chosenCopy.IsOpen() ? OpenSave(editor, savePath) : OpenSaveResult{false, false, {}};
  std::string chosenHash = chosenCopy.IsOpen() ? HashOfOpenFile(chosenCopy.Handle()) : std::string();
  if (!opened.opened || !opened.backupMade || chosenHash.empty()) {
    CloseSave(editor);
    chosenCopy.Close();
    System().removeFile(chosen.c_str());
    return RestoreResult::kOpenFailed;
  }
  EditGuard guard = BeginEdit(editor, "restore", {}, chosenHash);
  RestoreResult result = RestoreResult::kWriteFailed;
  if (guard == EditGuard::kRefused) {
    result = RestoreResult::kJournalFailed;
  } else {
    FileHandle save = RegisteredFileHandle(editor.saveFile);
    bool done = CopyInto(chosenCopy.Handle(), save) == chosenHash && FlushSave(editor) &&
                (!editor.safeguards.readBack || HashOfOpenFile(save) == chosenHash);
    if (done) {
      FinishEdit(editor);
      result = RestoreResult::kRestored;
    } else {
      result = PutBackAfterFailedEdit(editor) ? RestoreResult::kWriteFailed : RestoreResult::kWriteFailedFileChanged;
    }
  }
  CloseSave(editor);
  chosenCopy.Close();
  System().removeFile(chosen.c_str());
  return result;
}
