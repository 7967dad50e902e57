// The program's event handlers: each connects a window event to the save editor.
#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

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

// "|所有文件 (*.*)|*.*": after the save filter, for a save renamed by the sync tool
constexpr char kAllFilesFilter[] = "|\xCB\xF9\xD3\xD0\xCE\xC4\xBC\xFE (*.*)|*.*";
// "一次只能打开一个存档，只打开拖入的第一个文件"
constexpr char kOnlyFirstOpened[] =
    "\xD2\xBB\xB4\xCE\xD6\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xD2\xBB\xB8\xF6\xB4\xE6\xB5\xB5\xA3\xAC\xD6\xBB\xB4\xF2"
    "\xBF\xAA\xCD\xCF\xC8\xEB\xB5\xC4\xB5\xDA\xD2\xBB\xB8\xF6\xCE\xC4\xBC\xFE";
// "没有选中任何物品，加入物品会清空物品栏，是否继续？"
constexpr char kEmptyBagAsked[] =
    "\xC3\xBB\xD3\xD0\xD1\xA1\xD6\xD0\xC8\xCE\xBA\xCE\xCE\xEF\xC6\xB7\xA3\xAC\xBC\xD3\xC8\xEB\xCE\xEF\xC6\xB7"
    "\xBB\xE1\xC7\xE5\xBF\xD5\xCE\xEF\xC6\xB7\xC0\xB8\xA3\xAC\xCA\xC7\xB7\xF1\xBC\xCC\xD0\xF8\xA3\xBF";
// "物品栏中有 ", " 件修改器不认识的物品（未知物品），加入物品会替换掉它们，是否继续？"
constexpr char kUnknownAskedStart[] = "\xCE\xEF\xC6\xB7\xC0\xB8\xD6\xD0\xD3\xD0 ";
constexpr char kUnknownAskedEnd[] =
    " \xBC\xFE\xD0\xDE\xB8\xC4\xC6\xF7\xB2\xBB\xC8\xCF\xCA\xB6\xB5\xC4\xCE\xEF\xC6\xB7\xA3\xA8\xCE\xB4\xD6\xAA"
    "\xCE\xEF\xC6\xB7\xA3\xA9\xA3\xAC\xBC\xD3\xC8\xEB\xCE\xEF\xC6\xB7\xBB\xE1\xCC\xE6\xBB\xBB\xB5\xF4\xCB\xFC\xC3"
    "\xC7\xA3\xAC\xCA\xC7\xB7\xF1\xBC\xCC\xD0\xF8\xA3\xBF";
// The bag line: "物品栏中有 " N " 件物品：" names joined by "、", a record the catalogue
// does not know as "未知物品"; "物品栏中没有物品"; "尚未打开存档"
constexpr char kBagHolds[] = "\xCE\xEF\xC6\xB7\xC0\xB8\xD6\xD0\xD3\xD0 ";
constexpr char kBagHoldsItems[] = " \xBC\xFE\xCE\xEF\xC6\xB7\xA3\xBA";
constexpr char kBagListSeparator[] = "\xA1\xA2";
constexpr char kUnknownItem[] = "\xCE\xB4\xD6\xAA\xCE\xEF\xC6\xB7";
constexpr char kBagEmpty[] = "\xCE\xEF\xC6\xB7\xC0\xB8\xD6\xD0\xC3\xBB\xD3\xD0\xCE\xEF\xC6\xB7";
constexpr char kNoSaveOpen[] = "\xC9\xD0\xCE\xB4\xB4\xF2\xBF\xAA\xB4\xE6\xB5\xB5";
// A row of the backups list: the time, " 字节" after the size, "（首份备份）",
// "（未完成修改留下的字节）"
constexpr char kBytesUnit[] = " \xD7\xD6\xBD\xDA";
constexpr char kFirstCopyMark[] = "\xA3\xA8\xCA\xD7\xB7\xDD\xB1\xB8\xB7\xDD\xA3\xA9";
constexpr char kUnfinishedMark[] =
    "\xA3\xA8\xCE\xB4\xCD\xEA\xB3\xC9\xD0\xDE\xB8\xC4\xC1\xF4\xCF\xC2\xB5\xC4\xD7\xD6\xBD\xDA\xA3\xA9";
// "请先在列表中选择要恢复的版本", "备份列表已变化，请重新选择要恢复的版本"
constexpr char kChooseVersionFirst[] =
    "\xC7\xEB\xCF\xC8\xD4\xDA\xC1\xD0\xB1\xED\xD6\xD0\xD1\xA1\xD4\xF1\xD2\xAA\xBB\xD6\xB8\xB4\xB5\xC4\xB0\xE6"
    "\xB1\xBE";
constexpr char kBackupListChanged[] =
    "\xB1\xB8\xB7\xDD\xC1\xD0\xB1\xED\xD2\xD1\xB1\xE4\xBB\xAF\xA3\xAC\xC7\xEB\xD6\xD8\xD0\xC2\xD1\xA1\xD4\xF1"
    "\xD2\xAA\xBB\xD6\xB8\xB4\xB5\xC4\xB0\xE6\xB1\xBE";
// "确定把存档恢复到 " time " 的版本吗？现在的存档会先备份。"
constexpr char kRestoreAskedStart[] = "\xC8\xB7\xB6\xA8\xB0\xD1\xB4\xE6\xB5\xB5\xBB\xD6\xB8\xB4\xB5\xBD ";
constexpr char kRestoreAskedEnd[] =
    " \xB5\xC4\xB0\xE6\xB1\xBE\xC2\xF0\xA3\xBF\xCF\xD6\xD4\xDA\xB5\xC4\xB4\xE6\xB5\xB5\xBB\xE1\xCF\xC8\xB1\xB8"
    "\xB7\xDD\xA1\xA3";
// "存档已恢复到 " time " 的版本"
constexpr char kRestoredStart[] = "\xB4\xE6\xB5\xB5\xD2\xD1\xBB\xD6\xB8\xB4\xB5\xBD ";
constexpr char kRestoredEnd[] = " \xB5\xC4\xB0\xE6\xB1\xBE";
// "存档恢复失败，存档未做修改，请重新打开存档"
constexpr char kRestoreOfCopyFailed[] =
    "\xB4\xE6\xB5\xB5\xBB\xD6\xB8\xB4\xCA\xA7\xB0\xDC\xA3\xAC\xB4\xE6\xB5\xB5\xCE\xB4\xD7\xF6\xD0\xDE\xB8\xC4"
    "\xA3\xAC\xC7\xEB\xD6\xD8\xD0\xC2\xB4\xF2\xBF\xAA\xB4\xE6\xB5\xB5";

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

// Each box is owned by the window it speaks for, which is active again once it closes.
void Tell(std::uint32_t window, const char* message) { InfoBoxOwnedBy(WindowHandle(window), message, 0, kMessageTitle); }
void Tell(std::uint32_t window, const std::string& message) { Tell(window, message.c_str()); }

// A question whose yes changes the save: no is the button Return presses.
bool AskBeforeChange(std::uint32_t window, const std::string& question) {
  constexpr int kYesNoSecondDefault = 0x4 | 0x100;  // MB_YESNO | MB_DEFBUTTON2
  constexpr int kYes = 5;
  return InfoBoxOwnedBy(WindowHandle(window), question.c_str(), kYesNoSecondDefault, kMessageTitle) == kYes;
}

// An edit failed and the save could not be put back: where the good bytes are.
void TellSaveDamaged(std::uint32_t window) {
  const std::string& backup = Editor().backupPath;
  Tell(window, backup.empty() ? kSaveFailed : (kSaveDamaged + backup).c_str());
}

// What the open found of an edit an earlier run did not finish, said before the open's own message.
void TellInterruptedEdit(InterruptedEdit interrupted) {
  switch (interrupted) {
    case InterruptedEdit::kRolledBack: Tell(kMainWindow, kRolledBack); return;
    case InterruptedEdit::kBackupIncomplete: Tell(kMainWindow, kBackupIncomplete); return;
    case InterruptedEdit::kRestoreFailed: Tell(kMainWindow, kRestoreFailed); return;
    case InterruptedEdit::kBusy: Tell(kMainWindow, kSaveBusy); return;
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

// The open as 打开 runs it, for a path chosen, dropped or given at start. An empty path is one
// code page 936 cannot say: nothing is touched. `opened` is the message of a whole success.
void OpenAndShow(const std::string& path, const std::string& opened = kOpened) {
  if (path.empty()) {
    Tell(kMainWindow, kPathUnsayable);
    return;
  }
  OpenSaveResult result = OpenSave(Editor(), path.c_str());
  if (result.saveIsBackup) {
    Tell(kMainWindow, kSaveIsBackup);
    ShowFields();
    return;
  }
  TellInterruptedEdit(result.interrupted);
  // The save is to be checked, or another run is changing it: the open stops at the message that says so.
  if (result.interrupted == InterruptedEdit::kBackupIncomplete || result.interrupted == InterruptedEdit::kRestoreFailed ||
      result.interrupted == InterruptedEdit::kBusy) {
    ShowFields();
    return;
  }
  // The message says what happened to the save and its backup, so it comes after the open.
  Tell(kMainWindow, !result.opened ? std::string(kOpenFailed) : result.backupMade ? opened : std::string(kOpenedWithoutBackup));
  ShowFields();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// What the bag holds, on the item window's line: the count, then each record's name.
void ShowBag(const std::vector<int>& rows) {
  std::string line;
  if (!IsSaveOpen(Editor())) {
    line = kNoSaveOpen;
  } else if (FindBagAnchor(Editor()) == kNoBagAnchor) {
    line = kNoBag;
  } else if (rows.empty()) {
    line = kBagEmpty;
  } else {
    line = kBagHolds + std::to_string(rows.size()) + kBagHoldsItems;
    for (std::size_t i = 0; i < rows.size(); ++i)
      line += (i == 0 ? "" : kBagListSeparator) + std::string(rows[i] >= 0 ? kItemCatalogueNames[rows[i]] : kUnknownItem);
  }
  WriteText(kItemWindow, kBagLabel, kCaption, line.c_str());
}

std::string LocalTime(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_s(&local, &time);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// The copies as the list shows them, in the editor's order: restoring row r is restoring
// copy r + 1 of the same list, checked again before the restore.
std::vector<KeptCopy> listedCopies;

void ListCopies() {
  listedCopies = KeptCopies(Editor(), Editor().savePath.c_str());
  std::vector<std::string> rows;
  for (const KeptCopy& copy : listedCopies) {
    std::string row = LocalTime(copy.modified) + "  " + std::to_string(copy.length) + kBytesUnit;
    if (copy.first) row += std::string("  ") + kFirstCopyMark;
    if (copy.interrupted) row += std::string("  ") + kUnfinishedMark;
    rows.push_back(row);
  }
  WriteRows(kBackupWindow, kBackupList, kItems, rows);
}

}  // namespace

void OnMainWindowCreated() {
  WriteText(kMainWindow, kFileDialog, kFilter, (std::string(kSaveFilter) + kAllFilesFilter).c_str());
}

void OnOpenClicked() {
  if (!OpenFileDialog(kMainWindow, kFileDialog)) return;
  OpenAndShow(ReadText(kMainWindow, kFileDialog, kFileName));
}

void OpenSaveGivenAtStart() {
  std::string path;
  if (SaveGivenAtStart(&path)) OpenAndShow(path);
}

// One file opens as 打开 does; of several only the first, and the player is told so.
void OnMainWindowFilesDropped() {
  const std::vector<std::string> paths = Lines(ReadText(kMainWindow, 0, kDroppedFiles));
  if (paths.empty()) return;
  if (paths.size() > 1) Tell(kMainWindow, kOnlyFirstOpened);
  OpenAndShow(paths[0]);
}

void OnSaveClicked() {
  if (!IsSaveOpen(Editor())) {
    Tell(kMainWindow, kOpenASaveFirst);
    return;
  }
  std::array<std::string, kSaveFieldCount> texts;
  std::array<std::uint32_t, kSaveFieldCount> boxes = FieldBoxes();
  for (int i = 0; i < kSaveFieldCount; ++i) texts[i] = ReadText(kMainWindow, boxes[i], kContent);
  SaveFieldsResult saved = SaveFields(Editor(), {texts[0].c_str(), texts[1].c_str(), texts[2].c_str(),
                                                 texts[3].c_str(), texts[4].c_str()});
  if (saved.saveDamaged) {
    TellSaveDamaged(kMainWindow);
  } else if (!saved.Succeeded()) {
    Tell(kMainWindow, kSaveFailed);
  }
}

void OnItemsClicked() {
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
    Tell(kItemWindow, kOpenASaveFirst);
    return;
  }
  std::array<bool, kItemCount> selected;
  bool any = false;
  for (int row = 0; row < kItemCount; ++row) any |= selected[row] = IsRowSelected(kItemWindow, kItemList, row);
  if (!any && !AskBeforeChange(kItemWindow, kEmptyBagAsked)) return;
  // Records the catalogue does not know cannot be chosen again once replaced.
  const std::vector<int> before = BagRows(Editor());
  const auto unknown = std::count(before.begin(), before.end(), -1);
  if (unknown > 0 && !AskBeforeChange(kItemWindow, kUnknownAskedStart + std::to_string(unknown) + kUnknownAskedEnd)) return;
  switch (AddItems(Editor(), selected)) {
    case AddItemsResult::kDone: ShowBag(BagRows(Editor())); return;
    case AddItemsResult::kNoSave: Tell(kItemWindow, kOpenASaveFirst); return;
    case AddItemsResult::kNoBagAnchor: Tell(kItemWindow, kNoBag); return;
    case AddItemsResult::kBagCut: Tell(kItemWindow, kBagCut); return;
    case AddItemsResult::kWriteFailedFileChanged: TellSaveDamaged(kItemWindow); return;
    default: Tell(kItemWindow, kSaveFailed); return;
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

void OnBackupsClicked() {
  if (!IsSaveOpen(Editor())) {
    Tell(kMainWindow, kOpenASaveFirst);
    return;
  }
  LoadNonModal(kBackupWindow);
  WriteBool(kMainWindow, 0, kVisible, false);
}

void OnBackupWindowCreated() { ListCopies(); }

// As jichuan-save restore --from N: the save's bytes are kept first, then the copy goes over
// it; the save is opened again to show what it now holds.
void OnRestoreClicked() {
  const int row = ReadNumber(kBackupWindow, kBackupList, kCurrentIndex);
  if (row < 0 || static_cast<std::size_t>(row) >= listedCopies.size()) {
    Tell(kBackupWindow, kChooseVersionFirst);
    return;
  }
  const std::string time = LocalTime(listedCopies[static_cast<std::size_t>(row)].modified);
  if (!AskBeforeChange(kBackupWindow, kRestoreAskedStart + time + kRestoreAskedEnd)) return;
  const std::string path = Editor().savePath;
  const std::vector<KeptCopy> now = KeptCopies(Editor(), path.c_str());
  if (static_cast<std::size_t>(row) >= now.size() || now[static_cast<std::size_t>(row)].path != listedCopies[static_cast<std::size_t>(row)].path) {
    Tell(kBackupWindow, kBackupListChanged);
    ListCopies();
    return;
  }
  switch (RestoreKeptCopy(Editor(), path.c_str(), row + 1)) {
    case RestoreResult::kRestored:
    case RestoreResult::kMadeAnew:
      DestroyWindowLater(kBackupWindow);
      WriteBool(kMainWindow, 0, kVisible, true);
      OpenAndShow(path, kRestoredStart + time + kRestoredEnd);
      return;
    case RestoreResult::kWriteFailedFileChanged: TellSaveDamaged(kBackupWindow); return;
    default: Tell(kBackupWindow, kRestoreOfCopyFailed); return;
  }
}

void OnBackupBackClicked() {
  DestroyWindowLater(kBackupWindow);
  WriteBool(kMainWindow, 0, kVisible, true);
}

void OnBackupWindowDestroyed() { WriteBool(kMainWindow, 0, kVisible, true); }
