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

void HashKeptCopies(std::vector<KeptCopy>& copies) {
  for (KeptCopy& copy : copies) copy.hash = HashOfFile(copy.path, kOpenPlainToRead);
}

bool IsTooShortToBeASave(const SaveEditor& editor, const KeptCopy& copy) {
  return !LengthHoldsAllFields(editor, copy.length);
}

RestoreResult RestoreKeptCopy(SaveEditor& editor, const char* savePath, int number) {
  RestoreRequest request;
  request.number = number;
  return RestoreKeptCopy(editor, savePath, request);
}

RestoreResult RestoreKeptCopy(SaveEditor& editor, const char* savePath, const RestoreRequest& request) {
  const int number = request.number;
  std::vector<KeptCopy> copies = KeptCopies(editor, savePath);
  if (request.listed != nullptr) {
    // The list the player chose from may be out of date: another run opened or changed the
    // save since, and the copy under that number is another.
    bool same = number >= 1 && static_cast<std::size_t>(number) <= copies.size();
    const KeptCopy* now = same ? &copies[static_cast<std::size_t>(number) - 1] : nullptr;
    same = same && now->path == request.listed->path && now->length == request.listed->length &&
           now->modified == request.listed->modified;
    if (!same) return RestoreResult::kListChanged;
  }
  if (number < 1 || static_cast<std::size_t>(number) > copies.size()) return RestoreResult::kNoSuchCopy;
  // Such a save could never be opened again to be put right.
  if (copies[static_cast<std::size_t>(number) - 1].length >= kLargestSaveLength) return RestoreResult::kTooLarge;
  if (!request.evenIfTooShort && IsTooShortToBeASave(editor, copies[static_cast<std::size_t>(number) - 1])) {
    return RestoreResult::kTooShort;
  }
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
    CopyOutcome copied = from.IsOpen() && to.IsOpen() ? StreamFile(from.Handle(), to.Handle()) : CopyOutcome{false, 0, {}};
    if (!to.IsOpen() || !to.FlushAndClose() || !copied.done) {
      System().removeFile(chosen.c_str());
      return RestoreResult::kOpenFailed;
    }
    // The bytes taken aside are those the player chose, or nothing is restored.
    bool otherBytes = request.listed != nullptr && !request.listed->hash.empty() && copied.hash != request.listed->hash;
    if (otherBytes || (!request.evenIfTooShort && !LengthHoldsAllFields(editor, copied.length))) {
      System().removeFile(chosen.c_str());
      return otherBytes ? RestoreResult::kListChanged : RestoreResult::kTooShort;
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
  // The open let go of the save's lock: the copy goes over the save under it again, and only
  // while no other run wrote the save since the open backed it up.
  EditLock lock = TakeEditLock(editor);
  bool changedMeanwhile = lock == EditLock::kBusy || SaveChangedSinceOpen(editor);
  EditGuard guard = changedMeanwhile ? EditGuard::kRefused : BeginEdit(editor, "restore", {}, chosenHash);
  RestoreResult result = RestoreResult::kWriteFailed;
  if (changedMeanwhile) {
    result = RestoreResult::kBusy;
  } else if (guard == EditGuard::kRefused) {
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
