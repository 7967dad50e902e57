// The program's event handlers: each connects a window event to the save editor.
#include <array>
#include <string>

#include "commands/dialog_commands.h"
#include "description/handler_table.h"
#include "editor/save_editor.h"
#include "ui/program.h"
#include "ui/units.h"

using namespace units;

namespace {

// "霁川修改器"
constexpr char kMessageTitle[] = "\xF6\xAB\xB4\xA8\xD0\xDE\xB8\xC4\xC6\xF7";
// "幻旅5霁川存档.bin|*.bin"
constexpr char kSaveFilter[] = "\xBB\xC3\xC2\xC3" "5\xF6\xAB\xB4\xA8\xB4\xE6\xB5\xB5.bin|*.bin";
// "存档打开成功", "存档打开失败", "存档打开成功，但备份失败，请先自行备份存档"
constexpr char kOpened[] = "\xB4\xE6\xB5\xB5\xB4\xF2\xBF\xAA\xB3\xC9\xB9\xA6";
constexpr char kOpenFailed[] = "\xB4\xE6\xB5\xB5\xB4\xF2\xBF\xAA\xCA\xA7\xB0\xDC";
constexpr char kOpenedWithoutBackup[] =
    "\xB4\xE6\xB5\xB5\xB4\xF2\xBF\xAA\xB3\xC9\xB9\xA6\xA3\xAC\xB5\xAB\xB1\xB8\xB7\xDD\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xCF"
    "\xC8\xD7\xD4\xD0\xD0\xB1\xB8\xB7\xDD\xB4\xE6\xB5\xB5";
// "请先打开存档", "存档中未找到物品栏", "存档保存失败"
constexpr char kOpenASaveFirst[] = "\xC7\xEB\xCF\xC8\xB4\xF2\xBF\xAA\xB4\xE6\xB5\xB5";
constexpr char kNoBag[] = "\xB4\xE6\xB5\xB5\xD6\xD0\xCE\xB4\xD5\xD2\xB5\xBD\xCE\xEF\xC6\xB7\xC0\xB8";
constexpr char kSaveFailed[] = "\xB4\xE6\xB5\xB5\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC";
// "存档物品栏不完整，未做修改": the file ends inside the bag, so its records cannot be replaced
constexpr char kBagCut[] =
    "\xB4\xE6\xB5\xB5\xCE\xEF\xC6\xB7\xC0\xB8\xB2\xBB\xCD\xEA\xD5\xFB\xA3\xAC\xCE\xB4\xD7\xF6\xD0\xDE\xB8\xC4";
// "上次修改未完成，存档已从备份恢复", "上次修改未完成，备份不完整，请检查存档",
// "上次修改未完成，存档无法恢复，请检查存档"
constexpr char kRolledBack[] =
    "\xC9\xCF\xB4\xCE\xD0\xDE\xB8\xC4\xCE\xB4\xCD\xEA\xB3\xC9\xA3\xAC\xB4\xE6\xB5\xB5\xD2\xD1\xB4\xD3\xB1\xB8"
    "\xB7\xDD\xBB\xD6\xB8\xB4";
constexpr char kBackupIncomplete[] =
    "\xC9\xCF\xB4\xCE\xD0\xDE\xB8\xC4\xCE\xB4\xCD\xEA\xB3\xC9\xA3\xAC\xB1\xB8\xB7\xDD\xB2\xBB\xCD\xEA\xD5\xFB"
    "\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xB4\xE6\xB5\xB5";
constexpr char kRestoreFailed[] =
    "\xC9\xCF\xB4\xCE\xD0\xDE\xB8\xC4\xCE\xB4\xCD\xEA\xB3\xC9\xA3\xAC\xB4\xE6\xB5\xB5\xCE\xDE\xB7\xA8\xBB\xD6"
    "\xB8\xB4\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xB4\xE6\xB5\xB5";
// "存档路径含有无法识别的字符，请将存档移到其他文件夹"
constexpr char kPathUnsayable[] =
    "\xB4\xE6\xB5\xB5\xC2\xB7\xBE\xB6\xBA\xAC\xD3\xD0\xCE\xDE\xB7\xA8\xCA\xB6\xB1\xF0\xB5\xC4\xD7\xD6\xB7"
    "\xFB\xA3\xAC\xC7\xEB\xBD\xAB\xB4\xE6\xB5\xB5\xD2\xC6\xB5\xBD\xC6\xE4\xCB\xFB\xCE\xC4\xBC\xFE\xBC\xD0";
// "存档正被另一处修改，请稍后再打开": another run holds the save's edit lock
constexpr char kSaveBusy[] = "\xB4\xE6\xB5\xB5\xD5\xFD\xB1\xBB\xC1\xED\xD2\xBB\xB4\xA6\xD0\xDE\xB8\xC4\xA3\xAC\xC7\xEB\xC9\xD4\xBA\xF3\xD4\xD9\xB4\xF2\xBF\xAA";
// "存档就在备份的位置，无法备份，请将存档移到其他文件夹": the save is the very file its backup would replace
constexpr char kSaveIsBackup[] = "\xB4\xE6\xB5\xB5\xBE\xCD\xD4\xDA\xB1\xB8\xB7\xDD\xB5\xC4\xCE\xBB\xD6\xC3\xA3\xAC\xCE\xDE\xB7\xA8\xB1\xB8\xB7\xDD\xA3\xAC\xC7\xEB\xBD\xAB\xB4\xE6\xB5\xB5\xD2\xC6\xB5\xBD\xC6\xE4\xCB\xFB\xCE\xC4\xBC\xFE\xBC\xD0";
// "存档保存失败，且未能复原，完好的备份在：", followed by the backup's path
constexpr char kSaveDamaged[] =
    "\xB4\xE6\xB5\xB5\xB1\xA3\xB4\xE6\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xD2\xCE\xB4\xC4\xDC\xB8\xB4\xD4\xAD\xA3\xAC"
    "\xCD\xEA\xBA\xC3\xB5\xC4\xB1\xB8\xB7\xDD\xD4\xDA\xA3\xBA";

// The five lines of the help text, joined by CR LF, no line end after the last.
constexpr char kHelpText[] =
    // "1.使用修改器请先用同步助手等工具将ipad幻旅5中document文件夹中的存档导出到计算机硬盘中."
    "1.\xCA\xB9\xD3\xC3\xD0\xDE\xB8\xC4\xC6\xF7\xC7\xEB\xCF\xC8\xD3\xC3\xCD\xAC\xB2\xBD\xD6\xFA\xCA\xD6\xB5\xC8\xB9\xA4"
    "\xBE\xDF\xBD\xABipad\xBB\xC3\xC2\xC3" "5\xD6\xD0" "document\xCE\xC4\xBC\xFE\xBC\xD0\xD6\xD0\xB5\xC4\xB4\xE6\xB5\xB5"
    "\xB5\xBC\xB3\xF6\xB5\xBD\xBC\xC6\xCB\xE3\xBB\xFA\xD3\xB2\xC5\xCC\xD6\xD0.\r\n"
    // "2.打开修改器读取存档，对未出场人物不要进行等级修改，否则游戏进行不了！"
    "2.\xB4\xF2\xBF\xAA\xD0\xDE\xB8\xC4\xC6\xF7\xB6\xC1\xC8\xA1\xB4\xE6\xB5\xB5\xA3\xAC\xB6\xD4\xCE\xB4\xB3\xF6\xB3\xA1"
    "\xC8\xCB\xCE\xEF\xB2\xBB\xD2\xAA\xBD\xF8\xD0\xD0\xB5\xC8\xBC\xB6\xD0\xDE\xB8\xC4\xA3\xAC\xB7\xF1\xD4\xF2\xD3\xCE\xCF"
    "\xB7\xBD\xF8\xD0\xD0\xB2\xBB\xC1\xCB\xA3\xA1\r\n"
    // "3.此修改器只做了15个物品，对物品多选加ctrl键，选好后点击加入物品（注意一次将物品选好后加入），然后退出即可！"
    "3.\xB4\xCB\xD0\xDE\xB8\xC4\xC6\xF7\xD6\xBB\xD7\xF6\xC1\xCB" "15\xB8\xF6\xCE\xEF\xC6\xB7\xA3\xAC\xB6\xD4\xCE\xEF\xC6"
    "\xB7\xB6\xE0\xD1\xA1\xBC\xD3" "ctrl\xBC\xFC\xA3\xAC\xD1\xA1\xBA\xC3\xBA\xF3\xB5\xE3\xBB\xF7\xBC\xD3\xC8\xEB\xCE\xEF"
    "\xC6\xB7\xA3\xA8\xD7\xA2\xD2\xE2\xD2\xBB\xB4\xCE\xBD\xAB\xCE\xEF\xC6\xB7\xD1\xA1\xBA\xC3\xBA\xF3\xBC\xD3\xC8\xEB\xA3"
    "\xA9\xA3\xAC\xC8\xBB\xBA\xF3\xCD\xCB\xB3\xF6\xBC\xB4\xBF\xC9\xA3\xA1\r\n"
    // "4.对等级金钱修改后点击保存即可！修改完成后将存档文件上传到ipad幻旅5document文件夹即可"
    "4.\xB6\xD4\xB5\xC8\xBC\xB6\xBD\xF0\xC7\xAE\xD0\xDE\xB8\xC4\xBA\xF3\xB5\xE3\xBB\xF7\xB1\xA3\xB4\xE6\xBC\xB4\xBF\xC9"
    "\xA3\xA1\xD0\xDE\xB8\xC4\xCD\xEA\xB3\xC9\xBA\xF3\xBD\xAB\xB4\xE6\xB5\xB5\xCE\xC4\xBC\xFE\xC9\xCF\xB4\xAB\xB5\xBDipad"
    "\xBB\xC3\xC2\xC3" "5document\xCE\xC4\xBC\xFE\xBC\xD0\xBC\xB4\xBF\xC9\r\n"
    // "5.本修改器对文件自动备份在C盘的sav文件下所以不用担心出错，此修改器仅供娱乐！"
    "5.\xB1\xBE\xD0\xDE\xB8\xC4\xC6\xF7\xB6\xD4\xCE\xC4\xBC\xFE\xD7\xD4\xB6\xAF\xB1\xB8\xB7\xDD\xD4\xDA" "C\xC5\xCC\xB5\xC4"
    "sav\xCE\xC4\xBC\xFE\xCF\xC2\xCB\xF9\xD2\xD4\xB2\xBB\xD3\xC3\xB5\xA3\xD0\xC4\xB3\xF6\xB4\xED\xA3\xAC\xB4\xCB\xD0\xDE"
    "\xB8\xC4\xC6\xF7\xBD\xF6\xB9\xA9\xD3\xE9\xC0\xD6\xA3\xA1";

void Tell(const char* message) { InfoBox(message, 0, kMessageTitle); }

// An edit failed and the save could not be put back: where the good bytes are.
void TellSaveDamaged() {
  const std::string& backup = Editor().backupPath;
  Tell(backup.empty() ? kSaveFailed : (kSaveDamaged + backup).c_str());
}

// What the open found of an edit an earlier run did not finish, said before the open's own message.
void TellInterruptedEdit(InterruptedEdit interrupted) {
  switch (interrupted) {
    case InterruptedEdit::kRolledBack: Tell(kRolledBack); return;
    case InterruptedEdit::kBackupIncomplete: Tell(kBackupIncomplete); return;
    case InterruptedEdit::kRestoreFailed: Tell(kRestoreFailed); return;
    case InterruptedEdit::kBusy: Tell(kSaveBusy); return;
    case InterruptedEdit::kNone:
    case InterruptedEdit::kOtherSave: return;
  }
}

// The boxes in the order of the save's fields: money, then the four levels.
std::array<std::uint32_t, kSaveFieldCount> FieldBoxes() {
  return {kMoneyBox, kLevelBoxes[0], kLevelBoxes[1], kLevelBoxes[2], kLevelBoxes[3]};
}

void ShowFields() {
  std::array<LoadedField, kSaveFieldCount> fields = LoadFields(Editor());
  std::array<std::uint32_t, kSaveFieldCount> boxes = FieldBoxes();
  for (int i = 0; i < kSaveFieldCount; ++i) {
    WriteText(kMainWindow, boxes[i], kContent, fields[i].text.c_str());
    // A box disabled for a character not yet joined takes a number again from a later save.
    if (kSaveFields[i].hasRangeRule) WriteBool(kMainWindow, boxes[i], kDisable, fields[i].notJoined);
  }
}

}  // namespace

void OnMainWindowCreated() { WriteText(kMainWindow, kFileDialog, kFilter, kSaveFilter); }

void OnOpenClicked() {
  if (!OpenFileDialog(kMainWindow, kFileDialog)) return;
  std::string path = ReadText(kMainWindow, kFileDialog, kFileName);
  // The dialog leaves the name empty for a path code page 936 cannot say: nothing is touched.
  if (path.empty()) {
    Tell(kPathUnsayable);
    return;
  }
  OpenSaveResult opened = OpenSave(Editor(), path.c_str());
  if (opened.saveIsBackup) {
    Tell(kSaveIsBackup);
    ShowFields();
    return;
  }
  TellInterruptedEdit(opened.interrupted);
  // The save is to be checked, or another run is changing it: the open stops at the message that says so.
  if (OpenStopsAt(opened.interrupted, OtherSavesJournal::kOpenWithoutBackup)) {
    ShowFields();
    return;
  }
  // The message says what happened to the save and its backup, so it comes after the open.
  Tell(!opened.opened ? kOpenFailed : opened.backupMade ? kOpened : kOpenedWithoutBackup);
  ShowFields();
}

void OnSaveClicked() {
  if (!IsSaveOpen(Editor())) {
    Tell(kOpenASaveFirst);
    return;
  }
  std::array<std::string, kSaveFieldCount> texts;
  std::array<std::uint32_t, kSaveFieldCount> boxes = FieldBoxes();
  for (int i = 0; i < kSaveFieldCount; ++i) texts[i] = ReadText(kMainWindow, boxes[i], kContent);
  SaveFieldsResult saved = SaveFields(Editor(), {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                                                 texts[3].c_str(), texts[4].c_str()});
  if (saved.saveDamaged) {
    TellSaveDamaged();
  } else if (!saved.Succeeded()) {
    Tell(kSaveFailed);
  }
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
    case AddItemsResult::kNoSave: Tell(kOpenASaveFirst); return;
    case AddItemsResult::kNoBagAnchor: Tell(kNoBag); return;
    case AddItemsResult::kBagCut: Tell(kBagCut); return;
    case AddItemsResult::kWriteFailedFileChanged: TellSaveDamaged(); return;
    default: Tell(kSaveFailed); return;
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

void OnHelpWindowCreated() { WriteText(kHelpWindow, kHelpLabel, kCaption, kHelpText); }

void OnHelpBackClicked() {
  DestroyWindowLater(kHelpWindow);
  WriteBool(kMainWindow, 0, kVisible, true);
}

void OnHelpWindowDestroyed() { WriteBool(kMainWindow, 0, kVisible, true); }
