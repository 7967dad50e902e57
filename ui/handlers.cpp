// The program's event handlers: each connects a window event to the save editor.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/events.h"
#include "commands/dialog_commands.h"
#include "description/handler_table.h"
#include "editor/restore.h"
#include "editor/save_editor.h"
#include "ui/messages.h"
#include "ui/program.h"
#include "ui/units.h"

using namespace units;

namespace {

// A number or a time inside a message, set apart as the messages show it.
std::string Spaced(const std::string& value) { return " " + value + " "; }

// Each box is owned by the window it speaks for, which is active again once it closes.
void Tell(std::uint32_t window, const char* message) { InfoBoxOwnedBy(WindowHandle(window), message, 0, messages::kMessageTitle); }
void Tell(std::uint32_t window, const std::string& message) { Tell(window, message.c_str()); }

// A question whose yes changes the save: no is the button Return presses.
bool AskBeforeChange(std::uint32_t window, const std::string& question) {
  constexpr int kYesNoSecondDefault = 0x4 | 0x100;  // MB_YESNO | MB_DEFBUTTON2
  constexpr int kYes = 5;
  return InfoBoxOwnedBy(WindowHandle(window), question.c_str(), kYesNoSecondDefault, messages::kMessageTitle) == kYes;
}

// An edit failed and the save could not be put back: where the good bytes are.
void TellSaveDamaged(std::uint32_t window) {
  const std::string& backup = Editor().backupPath;
  Tell(window, backup.empty() ? messages::kSaveFailed : (messages::kSaveDamaged + backup).c_str());
}

// What the open found of an edit an earlier run did not finish, said before the open's own message.
void TellInterruptedEdit(InterruptedEdit interrupted) {
  switch (interrupted) {
    case InterruptedEdit::kRolledBack: Tell(kMainWindow, messages::kRolledBack); return;
    case InterruptedEdit::kBackupIncomplete: Tell(kMainWindow, messages::kBackupIncomplete); return;
    case InterruptedEdit::kRestoreFailed: Tell(kMainWindow, messages::kRestoreFailed); return;
    case InterruptedEdit::kBusy: Tell(kMainWindow, messages::kSaveBusy); return;
    case InterruptedEdit::kNone:
    case InterruptedEdit::kOtherSave: return;
  }
}

// The boxes in the order of the save's fields: money, then the four levels.
std::array<std::uint32_t, kSaveFieldCount> FieldBoxes() {
  return {kMoneyBox, kLevelBoxes[0], kLevelBoxes[1], kLevelBoxes[2], kLevelBoxes[3]};
}

// What the boxes showed at the open: a box still showing it keeps the save's bytes.
std::array<std::string, kSaveFieldCount>& ShownTexts() {
  static std::array<std::string, kSaveFieldCount> shown;
  return shown;
}

// The file name of a GBK path: a trail byte may be a slash's code, so the walk goes by characters.
std::string FileNameOf(const std::string& path) {
  std::size_t nameStart = 0;
  for (std::size_t at = 0; at < path.size();) {
    const unsigned char byte = static_cast<unsigned char>(path[at]);
    if (IsLeadByte(byte)) {
      at += 2;
      continue;
    }
    ++at;
    if (byte == '\\' || byte == '/' || byte == ':') nameStart = at;
  }
  return path.substr(std::min(nameStart, path.size()));
}

bool AnyValueTyped();

// The title says which save is open and whether the boxes hold values not stored in it.
void ShowTitle() {
  std::string title = messages::kMessageTitle;
  if (IsSaveOpen(Editor())) title += " - " + FileNameOf(Editor().savePath) + (AnyValueTyped() ? "*" : "");
  WriteText(kMainWindow, 0, kTitle, title.c_str());
}

// The title, and boxes that take typing only while a save is open.
void ShowState() {
  const bool open = IsSaveOpen(Editor());
  for (std::uint32_t box : FieldBoxes()) SetReadOnly(kMainWindow, box, !open);
  ShowTitle();
}

// With no save open the boxes show nothing and take nothing: there is no save to type into.
void ShowFields() {
  const bool open = IsSaveOpen(Editor());
  std::array<LoadedField, kSaveFieldCount> fields = LoadFields(Editor());
  std::array<std::uint32_t, kSaveFieldCount> boxes = FieldBoxes();
  for (int i = 0; i < kSaveFieldCount; ++i) {
    if (!open) fields[i] = LoadedField{"", false};
    ShownTexts()[i] = fields[i].text;
    WriteText(kMainWindow, boxes[i], kContent, fields[i].text.c_str());
    // A box disabled for a character not yet joined takes a number again from a later save.
    if (kSaveFields[i].hasRangeRule) WriteBool(kMainWindow, boxes[i], kDisable, fields[i].notJoined);
  }
  ShowState();
}

// The boxes' texts now; null for a box that still shows what the open showed.
struct TypedTexts {
  std::array<std::string, kSaveFieldCount> texts;
  std::array<bool, kSaveFieldCount> changed{};
  std::array<const char*, kSaveFieldCount> ForStore() const {
    std::array<const char*, kSaveFieldCount> given{};
    for (int i = 0; i < kSaveFieldCount; ++i) given[i] = changed[i] ? texts[i].c_str() : nullptr;
    return given;
  }
};
TypedTexts ReadTypedTexts() {
  TypedTexts typed;
  std::array<std::uint32_t, kSaveFieldCount> boxes = FieldBoxes();
  for (int i = 0; i < kSaveFieldCount; ++i) {
    typed.texts[i] = ReadText(kMainWindow, boxes[i], kContent);
    typed.changed[i] = typed.texts[i] != ShownTexts()[i];
  }
  return typed;
}

bool AnyValueTyped() {
  const TypedTexts typed = ReadTypedTexts();
  return std::find(typed.changed.begin(), typed.changed.end(), true) != typed.changed.end();
}

// Names the box and its range, then leaves the focus in the box with its text selected.
void TellRefusedBox(int field) {
  static const char* const kRefused[kSaveFieldCount] = {messages::kMoneyRefused, messages::kLevel1Refused,
                                                         messages::kLevel2Refused, messages::kLevel3Refused,
                                                         messages::kLevel4Refused};
  Tell(kMainWindow, kRefused[field]);
  FocusAndSelectAll(kMainWindow, FieldBoxes()[field]);
}

// The open as 打开 runs it, for a path chosen, dropped or given at start, and again after the
// window's own changes. An empty path is one code page 936 cannot say: nothing is touched.
// `opened` is the message of a whole success; empty for none. Every message comes once the
// boxes show what it reports.
void OpenAndShow(const std::string& path, const std::string& opened = messages::kOpened) {
  if (path.empty()) {
    Tell(kMainWindow, messages::kPathUnsayable);
    return;
  }
  OpenSaveResult result = OpenSave(Editor(), path.c_str());
  if (result.saveIsBackup) {
    ShowFields();
    Tell(kMainWindow, messages::kSaveIsBackup);
    return;
  }
  // The save is to be checked, or another run is changing it: the open stops at the message that says so.
  const bool stopped = OpenStopsAt(result.interrupted, OtherSavesJournal::kOpenWithoutBackup);
  // A file too short for the five fields is no save to edit: it is closed and nothing is shown.
  const bool tooShort = !stopped && result.opened && !SaveHoldsAllFields(Editor());
  if (tooShort) CloseSave(Editor());
  ShowFields();
  TellInterruptedEdit(result.interrupted);
  if (stopped) return;
  if (tooShort) {
    Tell(kMainWindow, messages::kSaveTooShort);
  } else if (!result.opened) {
    Tell(kMainWindow, messages::kOpenFailed);
  } else if (!result.backupMade) {
    Tell(kMainWindow, messages::kOpenedWithoutBackup);
  } else if (!opened.empty()) {
    Tell(kMainWindow, opened);
  }
}

// Storing closes the save; the window opens it again as any open does, backup included, so
// that it goes on showing an open save and each stored version is kept. Success says nothing.
void Reopen(const std::string& path) { OpenAndShow(path, std::string()); }

// Stores the changed boxes and says what went wrong; true when every field was stored.
// A failed store keeps the typed values in the boxes.
bool StoreTypedValues() {
  const std::string path = Editor().savePath;
  TypedTexts typed = ReadTypedTexts();
  SaveFieldsResult saved = SaveFields(Editor(), typed.ForStore(), FieldTexts::kChecked);
  if (saved.Succeeded() && saved.refusedField < 0 && !saved.changedOnDisk && !saved.saveDamaged) {
    Reopen(path);
    return true;
  }
  ShowState();
  if (saved.refusedField >= 0) {
    TellRefusedBox(saved.refusedField);
  } else if (saved.busy) {
    Tell(kMainWindow, messages::kEditBusy);
  } else if (saved.changedOnDisk) {
    Tell(kMainWindow, messages::kSaveChangedOnDisk);
  } else if (saved.saveDamaged) {
    TellSaveDamaged(kMainWindow);
  } else {
    Tell(kMainWindow, messages::kSaveFailed);
  }
  return false;
}

// The boxes show the save's values again: typed ones given up.
void ShowShownTexts() {
  std::array<std::uint32_t, kSaveFieldCount> boxes = FieldBoxes();
  for (int i = 0; i < kSaveFieldCount; ++i) WriteText(kMainWindow, boxes[i], kContent, ShownTexts()[i].c_str());
  ShowTitle();
}

// Typed values that differ from the open save would be lost: asks whether to store them
// first; no gives them up. False when the player cancels, or the store they asked for failed.
bool SettleUnsavedValues() {
  if (!IsSaveOpen(Editor()) || !AnyValueTyped()) return true;
  constexpr int kYesNoCancelQuestion = 0x03 | 0x20;
  constexpr int kYes = 5;
  constexpr int kNo = 6;
  switch (InfoBoxOwnedBy(WindowHandle(kMainWindow), messages::kUnsavedValues, kYesNoCancelQuestion,
                         messages::kMessageTitle)) {
    case kYes: return StoreTypedValues();
    case kNo: ShowShownTexts(); return true;
    default: return false;
  }
}

// A file with no bag the editor can find, though long enough for the five fields, is most
// likely no save at all (a renamed program, a picture): asked before the backup or anything
// else. One too short for the fields is refused by the open whatever the answer, so it is
// not asked about. False when the player answers no.
bool OpenEvenIfNoSave(const std::string& path) {
  SaveEditor look;
  look.pathEncoding = Editor().pathEncoding;
  if (path.empty() || !OpenSaveForReading(look, path.c_str()).opened) return true;  // the open says why
  const bool looksLikeNoSave = SaveHoldsAllFields(look) && FindBagAnchor(look) == kNoBagAnchor;
  CloseSave(look);
  return !looksLikeNoSave || AskBeforeChange(kMainWindow, messages::kNotASaveAsked);
}

// Every line, an empty one too: a drop of one path code page 936 cannot say is one empty line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// What the bag holds, on the item window's line: the count, then each record's name.
void ShowBag(const std::vector<int>& rows) {
  std::string line;
  if (!IsSaveOpen(Editor())) {
    line = messages::kNoSaveOpen;
  } else if (FindBagAnchor(Editor()) == kNoBagAnchor) {
    line = messages::kNoBag;
  } else if (BagIsCut(Editor())) {
    line = messages::kBagCutLine;
  } else if (rows.empty()) {
    line = messages::kBagEmpty;
  } else {
    line = messages::kBagHolds + Spaced(std::to_string(rows.size())) + messages::kBagHoldsItems;
    for (std::size_t i = 0; i < rows.size(); ++i)
      line += (i == 0 ? "" : messages::kBagListSeparator) + std::string(rows[i] >= 0 ? kItemCatalogueNames[rows[i]] : messages::kUnknownItem);
  }
  WriteText(kItemWindow, kBagLabel, kCaption, line.c_str());
}

std::string LocalTime(std::int64_t seconds) { return LocalTimeText(seconds, "%Y-%m-%d %H:%M:%S"); }

// The copies as the list shows them, in the editor's order: restoring row r is restoring
// copy r + 1 of the same list, checked again before the restore.
std::vector<KeptCopy> listedCopies;

void ListCopies() {
  listedCopies = KeptCopies(Editor(), Editor().savePath.c_str());
  HashKeptCopies(listedCopies);
  std::vector<std::string> rows;
  for (const KeptCopy& copy : listedCopies) {
    std::string row = std::string(messages::kKeptAt) + " " + LocalTime(copy.modified) + "  " + std::to_string(copy.length) + " " + messages::kBytesUnit;
    if (copy.first) row += std::string("  ") + messages::kFirstCopyMark;
    if (copy.interrupted) row += std::string("  ") + messages::kUnfinishedMark;
    rows.push_back(row);
  }
  WriteRows(kBackupWindow, kBackupList, kItems, rows);
}

}  // namespace

void OnMainWindowCreated() {
  WriteText(kMainWindow, kFileDialog, kFilter, (std::string(messages::kSaveFilter) + "|" + messages::kAllFilesFilter).c_str());
  ShowState();
}

// Typing into a box marks the title; typing back what the save holds clears the mark.
void OnValueTyped() { ShowTitle(); }

void OnOpenClicked() {
  if (!OpenFileDialog(kMainWindow, kFileDialog)) return;
  const std::string path = ReadText(kMainWindow, kFileDialog, kFileName);
  if (!OpenEvenIfNoSave(path) || !SettleUnsavedValues()) return;
  OpenAndShow(path);
}

// Of several saves given, the first opens and the player is told the rest did not.
void OpenSaveGivenAtStart() {
  std::string path;
  int given = SavesGivenAtStart(&path);
  if (given == 0) return;
  if (given > 1) Tell(kMainWindow, messages::kOnlyFirstArgumentOpened);
  if (OpenEvenIfNoSave(path)) OpenAndShow(path);
}

// One file opens as 打开 does; of several only the first, and the player is told so.
void OnMainWindowFilesDropped() {
  const std::vector<std::string> paths = Lines(ReadText(kMainWindow, 0, kDroppedFiles));
  if (paths.size() > 1) Tell(kMainWindow, messages::kOnlyFirstOpened);
  if (!OpenEvenIfNoSave(paths[0]) || !SettleUnsavedValues()) return;
  OpenAndShow(paths[0]);
}

void OnSaveClicked() {
  if (!IsSaveOpen(Editor())) {
    Tell(kMainWindow, messages::kOpenASaveFirst);
    return;
  }
  StoreTypedValues();
}

// Before the window closes (close box, Alt+F4, Esc) typed values are stored or given up as
// the player says; a log-off is never held up by a box.
void OnMainWindowClosing() {
  if (SessionEnding()) return;
  if (!SettleUnsavedValues()) AnswerEventFalse();
}

// The item window's return closes the save, and the backups window's restore replaces it:
// typed values are settled before either is entered.
void OnItemsClicked() {
  if (!SettleUnsavedValues()) return;
  LoadNonModal(kItemWindow);
  WriteBool(kMainWindow, 0, kVisible, false);
}

// The rows of what the bag holds now come up selected, and the line says what it holds.
void OnItemWindowCreated() {
  FillItemTables(Editor());
  const std::vector<int> rows = BagRows(Editor());
  for (int row : rows)
    if (row >= 0) SelectRow(kItemWindow, kItemList, row, true);
  ShowBag(rows);
}

void OnAddItemsClicked() {
  if (!IsSaveOpen(Editor())) {
    Tell(kItemWindow, messages::kOpenASaveFirst);
    return;
  }
  // Refused before any question: no answer would let it through.
  if (BagIsCut(Editor())) {
    Tell(kItemWindow, messages::kBagCut);
    return;
  }
  std::array<bool, kItemCount> selected;
  bool any = false;
  for (int row = 0; row < kItemCount; ++row) any |= selected[row] = IsRowSelected(kItemWindow, kItemList, row);
  if (!any && !AskBeforeChange(kItemWindow, messages::kEmptyBagAsked)) return;
  // Records the catalogue does not know cannot be chosen again once replaced.
  const std::vector<int> before = BagRows(Editor());
  const auto unknown = std::count(before.begin(), before.end(), -1);
  if (unknown > 0 && !AskBeforeChange(kItemWindow, messages::kUnknownAskedStart + Spaced(std::to_string(unknown)) + messages::kUnknownAskedEnd)) return;
  switch (AddItems(Editor(), selected)) {
    case AddItemsResult::kDone: ShowBag(BagRows(Editor())); return;
    case AddItemsResult::kNoSave: Tell(kItemWindow, messages::kOpenASaveFirst); return;
    case AddItemsResult::kNoBagAnchor: Tell(kItemWindow, messages::kNoBag); return;
    case AddItemsResult::kBagCut: Tell(kItemWindow, messages::kBagCut); return;
    case AddItemsResult::kWriteFailedFileChanged: TellSaveDamaged(kItemWindow); return;
    case AddItemsResult::kChangedOnDisk: Tell(kItemWindow, messages::kSaveChangedOnDisk); return;
    case AddItemsResult::kTooLarge: Tell(kItemWindow, messages::kItemsTooLarge); return;
    case AddItemsResult::kBusy: Tell(kItemWindow, messages::kEditBusy); return;
    case AddItemsResult::kReadFailed:
    case AddItemsResult::kJournalFailed:
    case AddItemsResult::kWriteFailed: Tell(kItemWindow, messages::kSaveFailed); return;
  }
}

// Going back closes the save; the main window then opens it again, as after a store, so
// that it shows the bag's save as it is now.
void ReturnFromItemWindow() {
  if (ReadNumber(kMainWindow, 0, kVisible) != 0) return;  // the back button did it already
  const bool wasOpen = IsSaveOpen(Editor());
  const std::string path = Editor().savePath;
  CloseSave(Editor());
  WriteBool(kMainWindow, 0, kVisible, true);
  if (wasOpen) Reopen(path);
}

void OnItemBackClicked() {
  DestroyWindowLater(kItemWindow);
  ReturnFromItemWindow();
}

// After the back button this finds its work done; after Esc it does what back does.
void OnItemWindowDestroyed() { ReturnFromItemWindow(); }

void OnHelpClicked() {
  LoadNonModal(kHelpWindow);
  WriteBool(kMainWindow, 0, kVisible, false);
}

void OnHelpWindowCreated() { WriteText(kHelpWindow, kHelpLabel, kCaption, messages::kHelpText); }

void OnHelpBackClicked() {
  DestroyWindowLater(kHelpWindow);
  WriteBool(kMainWindow, 0, kVisible, true);
}

void OnHelpWindowDestroyed() { WriteBool(kMainWindow, 0, kVisible, true); }

void OnBackupsClicked() {
  if (!IsSaveOpen(Editor())) {
    Tell(kMainWindow, messages::kOpenASaveFirst);
    return;
  }
  if (!SettleUnsavedValues()) return;
  LoadNonModal(kBackupWindow);
  WriteBool(kMainWindow, 0, kVisible, false);
}

void OnBackupWindowCreated() { ListCopies(); }

// As jichuan-save restore --from N: the save's bytes are kept first, then the copy goes over
// it; the save is opened again to show what it now holds.
void OnRestoreClicked() {
  const int row = ReadNumber(kBackupWindow, kBackupList, kCurrentIndex);
  if (row < 0 || static_cast<std::size_t>(row) >= listedCopies.size()) {
    Tell(kBackupWindow, messages::kChooseVersionFirst);
    return;
  }
  const KeptCopy& chosen = listedCopies[static_cast<std::size_t>(row)];
  // Refused before the question: no answer would let it through.
  if (IsTooShortToBeASave(Editor(), chosen)) {
    Tell(kBackupWindow, messages::kCopyTooShort);
    return;
  }
  const std::string time = LocalTime(chosen.modified);
  if (!AskBeforeChange(kBackupWindow, messages::kRestoreAskedStart + Spaced(time) + messages::kRestoreAskedEnd)) return;
  const std::string path = Editor().savePath;
  // The editor restores exactly the version listed, or nothing: another run may have opened
  // or changed the save since the list was made.
  RestoreRequest request;
  request.number = row + 1;
  request.listed = &chosen;
  switch (RestoreKeptCopy(Editor(), path.c_str(), request)) {
    case RestoreResult::kRestored:
    case RestoreResult::kMadeAnew:
      DestroyWindowLater(kBackupWindow);
      WriteBool(kMainWindow, 0, kVisible, true);
      OpenAndShow(path, messages::kRestoredStart + Spaced(time) + messages::kRestoredEnd);
      return;
    case RestoreResult::kWriteFailedFileChanged: TellSaveDamaged(kBackupWindow); return;
    case RestoreResult::kListChanged:
      Tell(kBackupWindow, messages::kBackupListChanged);
      ListCopies();
      return;
    case RestoreResult::kBusy: Tell(kBackupWindow, messages::kEditBusy); return;
    case RestoreResult::kTooShort: Tell(kBackupWindow, messages::kCopyTooShort); return;
    case RestoreResult::kTooLarge: Tell(kBackupWindow, messages::kCopyTooLarge); return;
    case RestoreResult::kNoSuchCopy:
    case RestoreResult::kNoSave:
    case RestoreResult::kOriginUnknown:
    case RestoreResult::kOtherSave:
    case RestoreResult::kOpenFailed:
    case RestoreResult::kJournalFailed:
    case RestoreResult::kWriteFailed: Tell(kBackupWindow, messages::kRestoreOfCopyFailed); return;
  }
}

void OnBackupBackClicked() {
  DestroyWindowLater(kBackupWindow);
  WriteBool(kMainWindow, 0, kVisible, true);
}

void OnBackupWindowDestroyed() { WriteBool(kMainWindow, 0, kVisible, true); }
