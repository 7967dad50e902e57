#pragma once
// The windows and controls the handlers reach, by the ids of the window description,
// and the few ways they reach them: property reads and writes and method commands,
// all through the frame's entry table.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/values.h"

namespace units {

constexpr std::uint32_t kMainWindow = 0x52010001;
constexpr std::uint32_t kItemWindow = 0x52010012;
constexpr std::uint32_t kHelpWindow = 0x5201284F;
constexpr std::uint32_t kBackupWindow = 0x5201285F;

constexpr std::uint32_t kFileDialog = 0x16010018;  // 通用对话框1
constexpr std::uint32_t kMoneyBox = 0x1601000D;    // 编辑框5
constexpr std::uint32_t kLevelBoxes[4] = {0x16010002, 0x16010006, 0x16010008, 0x1601000A};  // 编辑框1 .. 编辑框4
constexpr std::uint32_t kItemList = 0x16010014;    // 列表框1
constexpr std::uint32_t kHelpLabel = 0x16012850;   // 透明标签1 of the help window
constexpr std::uint32_t kBagLabel = 0x16012865;    // 透明标签1 of the item window
constexpr std::uint32_t kBackupList = 0x16012861;  // 列表框1 of the backups window

constexpr std::uint32_t kWindowTypeTag = 0x00010001;
constexpr std::uint32_t kListBoxTypeTag = 0x0001000F;
constexpr std::uint32_t kCommonDlgTypeTag = 0x0001001F;

enum PropertyIndex : int {
  kVisible = 5,
  kDisable = 6,
  kContent = 8,   // edit box
  kTitle = 8,     // window
  kCaption = 8,   // transparent label
  kFileName = 10, // common dialog
  kFilter = 11,   // common dialog
  kCurrentIndex = 16,  // list box
  kItems = 17,         // list box
  kDroppedFiles = 32,  // window
};

}  // namespace units

// Properties by (window, unit, index); unit 0 is the window itself.
std::string ReadText(std::uint32_t window, std::uint32_t unit, int index);
int ReadNumber(std::uint32_t window, std::uint32_t unit, int index);
void WriteRows(std::uint32_t window, std::uint32_t unit, int index, const std::vector<std::string>& rows);
void WriteText(std::uint32_t window, std::uint32_t unit, int index, const char* text);
void WriteBool(std::uint32_t window, std::uint32_t unit, int index, bool value);

// The method commands.
bool LoadNonModal(std::uint32_t window);
void DestroyWindowLater(std::uint32_t window);
bool OpenFileDialog(std::uint32_t window, std::uint32_t dialog);
bool IsRowSelected(std::uint32_t window, std::uint32_t list, int row);
bool SelectRow(std::uint32_t window, std::uint32_t list, int row, bool selected);

// The live system window of a loaded window, for the message boxes it owns; null when it
// is not loaded.
void* WindowHandle(std::uint32_t window);

// How many saves the command line names (empty arguments left out), and the first of them.
// A path that code page 936 cannot say goes by its short form, and is empty when it has none.
int SavesGivenAtStart(std::string* first);

// Gives the edit box the focus with all its text selected.
void FocusAndSelectAll(std::uint32_t window, std::uint32_t box);

// A read-only box keeps its text and selection and takes no typing; the property that
// says so at load would rebuild the box, focus and all.
void SetReadOnly(std::uint32_t window, std::uint32_t box, bool readOnly);
