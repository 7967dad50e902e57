// The program's event handlers: each connects a window event to the save editor.
#include <array>
#include <string>

#include "app/events.h"
#include "commands/dialog_commands.h"
#include "description/handler_table.h"
#include "editor/save_editor.h"
#include "ui/messages.h"
#include "ui/program.h"
#include "ui/units.h"

using namespace units;

namespace {

void Tell(const char* message) { InfoBox(message, 0, messages::kMessageTitle); }

// An edit failed and the save could not be put back: where the good bytes are.
void TellSaveDamaged() {
  const std::string& backup = Editor().backupPath;
  Tell(backup.empty() ? messages::kSaveFailed : (messages::kSaveDamaged + backup).c_str());
}

// What the open found of an edit an earlier run did not finish, said before the open's own message.
void TellInterruptedEdit(InterruptedEdit interrupted) {
  switch (interrupted) {
    case InterruptedEdit::kRolledBack: Tell(messages::kRolledBack); return;
    case InterruptedEdit::kBackupIncomplete: Tell(messages::kBackupIncomplete); return;
    case InterruptedEdit::kRestoreFailed: Tell(messages::kRestoreFailed); return;
    case InterruptedEdit::kBusy: Tell(messages::kSaveBusy); return;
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

void ShowFields() {
  std::array<LoadedField, kSaveFieldCount> fields = LoadFields(Editor());
  std::array<std::uint32_t, kSaveFieldCount> boxes = FieldBoxes();
  for (int i = 0; i < kSaveFieldCount; ++i) {
    WriteText(kMainWindow, boxes[i], kContent, fields[i].text.c_str());
    ShownTexts()[i] = fields[i].text;
    // A box disabled for a character not yet joined takes a number again from a later save.
    if (kSaveFields[i].hasRangeRule) WriteBool(kMainWindow, boxes[i], kDisable, fields[i].notJoined);
  }
}

// A file too short for the five fields is no save to edit: it is closed and nothing is shown.
bool RefuseShortSave() {
  if (SaveHoldsAllFields(Editor())) return false;
  CloseSave(Editor());
  std::array<std::uint32_t, kSaveFieldCount> boxes = FieldBoxes();
  for (int i = 0; i < kSaveFieldCount; ++i) {
    WriteText(kMainWindow, boxes[i], kContent, "");
    ShownTexts()[i].clear();
  }
  Tell(messages::kSaveTooShort);
  return true;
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

// Names the box and its range, then leaves the focus in the box with its text selected.
void TellRefusedBox(int field) {
  static const char* const kRefused[kSaveFieldCount] = {messages::kMoneyRefused, messages::kLevel1Refused,
                                                         messages::kLevel2Refused, messages::kLevel3Refused,
                                                         messages::kLevel4Refused};
  Tell(kRefused[field]);
  FocusAndSelectAll(kMainWindow, FieldBoxes()[field]);
}

// Stores the changed boxes and says what went wrong; true when every field was stored.
bool StoreTypedValues() {
  TypedTexts typed = ReadTypedTexts();
  SaveFieldsResult saved = SaveFields(Editor(), typed.ForStore(), FieldTexts::kChecked);
  if (saved.refusedField >= 0) {
    TellRefusedBox(saved.refusedField);
  } else if (saved.changedOnDisk) {
    Tell(messages::kSaveChangedOnDisk);
  } else if (saved.saveDamaged) {
    TellSaveDamaged();
  } else if (!saved.Succeeded()) {
    Tell(messages::kSaveFailed);
  } else {
    ShownTexts() = typed.texts;
    return true;
  }
  return false;
}

// Typed values that differ from the open save would be lost: asks whether to store them
// first. False when the player cancels, or the store they asked for failed.
bool SettleUnsavedValues() {
  if (!IsSaveOpen(Editor())) return true;
  TypedTexts typed = ReadTypedTexts();
  bool changed = false;
  for (bool box : typed.changed) changed = changed || box;
  if (!changed) return true;
  constexpr int kYesNoCancelQuestion = 0x03 | 0x20;
  constexpr int kYes = 5;
  constexpr int kNo = 6;
  switch (InfoBox(messages::kUnsavedValues, kYesNoCancelQuestion, messages::kMessageTitle)) {
    case kYes: return StoreTypedValues();
    case kNo: return true;
    default: return false;
  }
}

}  // namespace

void OnMainWindowCreated() { WriteText(kMainWindow, kFileDialog, kFilter, messages::kSaveFilter); }

void OnOpenClicked() {
  if (!OpenFileDialog(kMainWindow, kFileDialog)) return;
  if (!SettleUnsavedValues()) return;
  std::string path = ReadText(kMainWindow, kFileDialog, kFileName);
  // The dialog leaves the name empty for a path code page 936 cannot say: nothing is touched.
  if (path.empty()) {
    Tell(messages::kPathUnsayable);
    return;
  }
  OpenSaveResult opened = OpenSave(Editor(), path.c_str());
  if (opened.saveIsBackup) {
    Tell(messages::kSaveIsBackup);
    ShowFields();
    return;
  }
  TellInterruptedEdit(opened.interrupted);
  // The save is to be checked, or another run is changing it: the open stops at the message that says so.
  if (OpenStopsAt(opened.interrupted, OtherSavesJournal::kOpenWithoutBackup)) {
    ShowFields();
    return;
  }
  if (opened.opened && RefuseShortSave()) return;
  // The message says what happened to the save and its backup, so it comes after the open.
  Tell(!opened.opened      ? messages::kOpenFailed
       : opened.backupMade ? messages::kOpened
                           : messages::kOpenedWithoutBackup);
  ShowFields();
}

void OnSaveClicked() {
  if (!IsSaveOpen(Editor())) {
    Tell(messages::kOpenASaveFirst);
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

void OnItemsClicked() {
  LoadNonModal(kItemWindow);
  WriteBool(kMainWindow, 0, kVisible, false);
}

void OnItemWindowCreated() { FillItemTables(Editor()); }

void OnAddItemsClicked() {
  std::array<bool, kItemCount> selected;
  for (int row = 0; row < kItemCount; ++row) selected[row] = IsRowSelected(kItemWindow, kItemList, row);
  switch (AddItems(Editor(), selected)) {
    case AddItemsResult::kDone: return;
    case AddItemsResult::kNoSave: Tell(messages::kOpenASaveFirst); return;
    case AddItemsResult::kNoBagAnchor: Tell(messages::kNoBag); return;
    case AddItemsResult::kBagCut: Tell(messages::kBagCut); return;
    case AddItemsResult::kWriteFailedFileChanged: TellSaveDamaged(); return;
    case AddItemsResult::kChangedOnDisk: Tell(messages::kSaveChangedOnDisk); return;
    case AddItemsResult::kTooLarge: Tell(messages::kItemsTooLarge); return;
    default: Tell(messages::kSaveFailed); return;
  }
}

void OnItemBackClicked() {
  DestroyWindowLater(kItemWindow);
  CloseSave(Editor());
  WriteBool(kMainWindow, 0, kVisible, true);
}

// After the back button these find their work done; after Esc they do what back does.
void OnItemWindowDestroyed() {
  CloseSave(Editor());
  WriteBool(kMainWindow, 0, kVisible, true);
}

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
