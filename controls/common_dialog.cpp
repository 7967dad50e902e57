// The common dialog (CommonDlg): no face at run time, only its stored properties and
// `Open`, which runs the system's file-open, file-save or font dialog, or opens help.
// Its window is never shown; it exists so that the unit has a live window like any other.
#include "description/property_blocks.h"

#include <cstdint>
#include <string>
#include <vector>

#ifndef JICHUAN_STORED_BLOCK_ONLY
#include <windows.h>

#include <commdlg.h>

#include <memory>

#include "app/loader.h"
#include "app/property_rows.h"
#include "app/system_libraries.h"
#include "app/window_store.h"
#include "base/text_conversion.h"
#include "controls/control_types.h"
#endif

// The stored block stands alone, so the native tests and fuzzers build it without the
// system headers (JICHUAN_STORED_BLOCK_ONLY).
namespace {

struct CommonDlgProperties {
  std::int32_t DialogType;
  std::int32_t FilterIndex;
  std::int32_t CreatePrompt;
  std::int32_t FileMustExist;
  std::int32_t OverwritePrompt;
  std::int32_t PathMustExist;
  std::int32_t NoChangeDir;
  std::uint32_t FontColor;
  std::int32_t FontBold;
  std::int32_t FontItalic;
  std::int32_t FontStrikeOut;
  std::int32_t FontUnderline;
  std::int32_t FontSize;
  std::int32_t HelpCommand;
  std::int32_t HelpContext;
  std::string Title;
  std::string FileName;
  std::string Filter;
  std::string InitialDir;
  std::string DefaultExt;
  std::string FontName;
  std::string HelpFile;
};
using P = CommonDlgProperties;

// In stored order: name, member, default, the version that added it.
constexpr StoredFieldRow<P> kStoredFields[] = {
    Stored("DialogType", &P::DialogType, 0),
    Stored("FilterIndex", &P::FilterIndex, 0),
    Stored("CreatePrompt", &P::CreatePrompt, 0),
    Stored("FileMustExist", &P::FileMustExist, 1),
    Stored("OverwritePrompt", &P::OverwritePrompt, 1),
    Stored("PathMustExist", &P::PathMustExist, 1),
    Stored("NoChangeDir", &P::NoChangeDir, 0),
    Stored("FontColor", &P::FontColor, 0),
    Stored("FontBold", &P::FontBold, 0),
    Stored("FontItalic", &P::FontItalic, 0),
    Stored("FontStrikeOut", &P::FontStrikeOut, 0),
    Stored("FontUnderline", &P::FontUnderline, 0),
    Stored("FontSize", &P::FontSize, 0),
    Stored("HelpCommand", &P::HelpCommand, 0),
    Stored("HelpContext", &P::HelpContext, 0),
    Stored("Title", &P::Title),
    Stored("FileName", &P::FileName),
    Stored("Filter", &P::Filter),
    Stored("InitialDir", &P::InitialDir),
    Stored("DefaultExt", &P::DefaultExt),
    Stored("FontName", &P::FontName),
    Stored("HelpFile", &P::HelpFile),
};
constexpr StoredLayout<P> kStoredBlock = LayoutOf(1, kStoredFields);

}  // namespace

extern const PropertyBlockType kCommonDlgStoredBlock = BlockTypeOf<kStoredBlock>(kCommonDlgTypeId, "CommonDlg");

#ifndef JICHUAN_STORED_BLOCK_ONLY

namespace {

constexpr wchar_t kClassName[] = L"CommonDlg";

enum DialogType : int { kOpenFile = 0, kSaveFile = 1, kChooseFont = 2, kHelp = 3 };

struct CommonDialog : TypeState<kStoredBlock> {
  static constexpr const wchar_t* kStateName = L"Jichuan.CommonDlg";
};

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (AdoptState<CommonDialog>(window, message, lParam) == nullptr && message == WM_NCCREATE) return FALSE;
  if (message == WM_NCDESTROY) {
    if (std::unique_ptr<CommonDialog> owned = DetachState<CommonDialog>(window))
      NotifyUnitDestroyed(owned->windowId, owned->unitId, window);
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The filter without trailing white space and ending in "||", its bars turned into the
// system's zero separators. Bars are replaced after the conversion: a GBK trail byte
// can have the value of "|".
std::wstring SystemFilter(std::string filter) {
  while (!filter.empty() && (filter.back() == ' ' || filter.back() == '\t' || filter.back() == '\r' || filter.back() == '\n'))
    filter.pop_back();
  if (filter.empty()) return {};
  if (filter.size() < 2 || filter.compare(filter.size() - 2, 2, "||") != 0) filter += "||";
  std::wstring wide = WideFromGbk(filter);
  for (wchar_t& character : wide)
    if (character == L'|') character = L'\0';
  return wide;
}

// The dialog belongs to the program's window in use, as the framework's dialogs do.
HWND DialogOwner(const CommonDialog& dialog) {
  HWND active = GetActiveWindow();
  return active != nullptr ? active : GetAncestor(dialog.window, GA_ROOT);
}

bool RunFileDialog(CommonDialog& dialog) {
  constexpr DWORD kFileNameCapacity = 32768;
  const CommonDlgProperties& properties = dialog.properties;
  DWORD flags = OFN_HIDEREADONLY | OFN_EXPLORER;
  if (properties.CreatePrompt != 0) flags |= OFN_CREATEPROMPT;
  if (properties.FileMustExist != 0) flags |= OFN_FILEMUSTEXIST;
  if (properties.OverwritePrompt != 0) flags |= OFN_OVERWRITEPROMPT;
  if (properties.PathMustExist != 0) flags |= OFN_PATHMUSTEXIST;
  if (properties.NoChangeDir != 0) flags |= OFN_NOCHANGEDIR;

  const std::wstring filter = SystemFilter(properties.Filter);
  const std::wstring defaultExtension = WideFromGbk(properties.DefaultExt);
  const std::wstring initialFolder = WideFromGbk(properties.InitialDir);
  const std::wstring title = WideFromGbk(properties.Title);
  std::vector<wchar_t> fileName(kFileNameCapacity, L'\0');
  const std::wstring initialName = WideFromGbk(properties.FileName);
  initialName.copy(fileName.data(), std::min<std::size_t>(initialName.size(), kFileNameCapacity - 1));

  OPENFILENAMEW dialogRecord = {};
  dialogRecord.lStructSize = sizeof dialogRecord;
  dialogRecord.hwndOwner = DialogOwner(dialog);
  dialogRecord.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
  dialogRecord.nFilterIndex = filter.empty() ? 0 : static_cast<DWORD>(std::max(properties.FilterIndex, 0) + 1);
  dialogRecord.lpstrFile = fileName.data();
  dialogRecord.nMaxFile = kFileNameCapacity;
  dialogRecord.lpstrInitialDir = initialFolder.empty() ? nullptr : initialFolder.c_str();
  dialogRecord.lpstrTitle = title.empty() ? nullptr : title.c_str();
  dialogRecord.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
  dialogRecord.Flags = flags;
  static const auto openDialog = SystemFunction<decltype(GetOpenFileNameW)>(kOpenFileDialog);
  static const auto saveDialog = SystemFunction<decltype(GetSaveFileNameW)>(kSaveFileDialog);
  const auto run = properties.DialogType == kSaveFile ? saveDialog : openDialog;
  if (run == nullptr || !run(&dialogRecord)) return false;
  // A path code page 936 cannot say goes by its short form; without one FileName is left
  // empty and the program says so rather than open a look-alike.
  dialog.properties.FileName = GbkPathFromWide(fileName.data());
  return true;
}

// Filled from the font properties and written back to them on OK; sizes in points.
bool RunFontDialog(CommonDialog& dialog) {
  CommonDlgProperties& properties = dialog.properties;
  HDC screen = GetDC(nullptr);
  const int pixelsPerInch = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  LOGFONTW font = {};
  font.lfHeight = properties.FontSize > 0 ? -MulDiv(properties.FontSize, pixelsPerInch, 72) : 0;
  font.lfWeight = properties.FontBold != 0 ? FW_BOLD : FW_NORMAL;
  font.lfItalic = properties.FontItalic != 0;
  font.lfUnderline = properties.FontUnderline != 0;
  font.lfStrikeOut = properties.FontStrikeOut != 0;
  font.lfCharSet = DEFAULT_CHARSET;
  const std::wstring face = WideFromGbk(properties.FontName);
  face.copy(font.lfFaceName, LF_FACESIZE - 1);

  CHOOSEFONTW dialogRecord = {};
  dialogRecord.lStructSize = sizeof dialogRecord;
  dialogRecord.hwndOwner = DialogOwner(dialog);
  dialogRecord.lpLogFont = &font;
  dialogRecord.rgbColors = properties.FontColor & 0xFFFFFF;
  dialogRecord.Flags = CF_SCREENFONTS | CF_EFFECTS | CF_INITTOLOGFONTSTRUCT;
  static const auto fontDialog = SystemFunction<decltype(ChooseFontW)>(kFontDialog);
  if (fontDialog == nullptr || !fontDialog(&dialogRecord)) return false;
  properties.FontColor = dialogRecord.rgbColors;
  properties.FontBold = font.lfWeight >= FW_BOLD ? 1 : 0;
  properties.FontItalic = font.lfItalic != 0 ? 1 : 0;
  properties.FontUnderline = font.lfUnderline != 0 ? 1 : 0;
  properties.FontStrikeOut = font.lfStrikeOut != 0 ? 1 : 0;
  properties.FontName = GbkFromWide(font.lfFaceName);
  properties.FontSize = dialogRecord.iPointSize / 10;
  return true;
}

// `HelpCommand` 0 to 5, in the order of the system's help commands.
bool OpenHelpFile(const CommonDialog& dialog) {
  static const UINT kHelpCommands[] = {HELP_CONTENTS, HELP_CONTEXT, HELP_INDEX, HELP_FINDER, HELP_HELPONHELP, HELP_QUIT};
  const CommonDlgProperties& properties = dialog.properties;
  const UINT command = kHelpCommands[properties.HelpCommand];
  const std::wstring file = WideFromGbk(properties.HelpFile);
  return WinHelpW(DialogOwner(dialog), file.empty() ? nullptr : file.c_str(), command,
                  command == HELP_CONTEXT ? static_cast<ULONG_PTR>(properties.HelpContext) : 0) != FALSE;
}

// --- properties: all are stored, and read when the dialog runs ---------------------------

constexpr PropertyRow<CommonDialog> kRows[] = {
    // 8 DialogType: 0 open, 1 save, 2 font, 3 help
    {Describe("DialogType", kKindChoice), Range(0, 3), Field(&P::DialogType), nullptr, nullptr, false},
    // 9 Title: empty means the system's
    {Describe("Title", kKindText), kNoClamp, Field(&P::Title), nullptr, nullptr, false},
    // 10 FileName: shown at open; after OK the chosen path
    {Describe("FileName", kKindText), kNoClamp, Field(&P::FileName), nullptr, nullptr, false},
    // 11 Filter: descriptions and patterns between bars
    {Describe("Filter", kKindText), kNoClamp, Field(&P::Filter), nullptr, nullptr, false},
    // 12 FilterIndex: zero-based
    {Describe("FilterIndex", kKindInteger), AtLeast(0), Field(&P::FilterIndex), nullptr, nullptr, false},
    // 13 InitialDir: empty means the system's choice
    {Describe("InitialDir", kKindText), kNoClamp, Field(&P::InitialDir), nullptr, nullptr, false},
    // 14 DefaultExt
    {Describe("DefaultExt", kKindText), kNoClamp, Field(&P::DefaultExt), nullptr, nullptr, false},
    // 15 CreatePrompt
    {Describe("CreatePrompt", kKindBoolean), kNoClamp, Field(&P::CreatePrompt), nullptr, nullptr, false},
    // 16 FileMustExist
    {Describe("FileMustExist", kKindBoolean), kNoClamp, Field(&P::FileMustExist), nullptr, nullptr, false},
    // 17 OverwritePrompt
    {Describe("OverwritePrompt", kKindBoolean), kNoClamp, Field(&P::OverwritePrompt), nullptr, nullptr, false},
    // 18 PathMustExist
    {Describe("PathMustExist", kKindBoolean), kNoClamp, Field(&P::PathMustExist), nullptr, nullptr, false},
    // 19 NoChangeDir
    {Describe("NoChangeDir", kKindBoolean), kNoClamp, Field(&P::NoChangeDir), nullptr, nullptr, false},
    // 20 FontColor
    {Describe("FontColor", kKindColour), kNoClamp, Field(&P::FontColor), nullptr, nullptr, false},
    // 21 FontBold: weight 700
    {Describe("FontBold", kKindBoolean), kNoClamp, Field(&P::FontBold), nullptr, nullptr, false},
    // 22 FontItalic
    {Describe("FontItalic", kKindBoolean), kNoClamp, Field(&P::FontItalic), nullptr, nullptr, false},
    // 23 FontStrikeOut
    {Describe("FontStrikeOut", kKindBoolean), kNoClamp, Field(&P::FontStrikeOut), nullptr, nullptr, false},
    // 24 FontUnderline
    {Describe("FontUnderline", kKindBoolean), kNoClamp, Field(&P::FontUnderline), nullptr, nullptr, false},
    // 25 FontName
    {Describe("FontName", kKindText), kNoClamp, Field(&P::FontName), nullptr, nullptr, false},
    // 26 FontSize: points
    {Describe("FontSize", kKindInteger), AtLeast(0), Field(&P::FontSize), nullptr, nullptr, false},
    // 27 HelpFile
    {Describe("HelpFile", kKindTextFile), kNoClamp, Field(&P::HelpFile), nullptr, nullptr, false},
    // 28 HelpCommand: 0 to 5
    {Describe("HelpCommand", kKindChoice), Range(0, 5), Field(&P::HelpCommand), nullptr, nullptr, false},
    // 29 HelpContext
    {Describe("HelpContext", kKindInteger), kNoClamp, Field(&P::HelpContext), nullptr, nullptr, false},
};
constexpr auto kDescriptions = DescriptionsOf(kRows);

HWND Create(const CreateRequest& request) {
  std::unique_ptr<CommonDialog> dialog = NewState<CommonDialog>(request);
  if (dialog == nullptr) return nullptr;
  HWND window = CreateWithState(std::move(dialog), kClassName, Procedure, request, 0,
                                WS_CHILD | (request.style & ~WS_VISIBLE));
  if (window == nullptr) return nullptr;
  CommonDialog& state = *StateOf<CommonDialog>(window);
  ApplyStoredProperties(kRows, state);
  return window;
}

}  // namespace

const TypeDescriptor kCommonDlgType = {
    "\xCD\xA8\xD3\xC3\xB6\xD4\xBB\xB0\xBF\xF2",  // 通用对话框
    "CommonDlg", 0x80008040, CountWithCommonProperties(kDescriptions.size()), kDescriptions.data(),
    StandardInterface<kRows, Create>};

bool CommonDlgOpen(HWND window) {
  CommonDialog* dialog = StateOf<CommonDialog>(window);
  if (dialog == nullptr) return false;
  switch (dialog->properties.DialogType) {
    case kOpenFile:
    case kSaveFile:
      return RunFileDialog(*dialog);
    case kChooseFont:
      return RunFontDialog(*dialog);
    default:
      return OpenHelpFile(*dialog);
  }
}

#endif  // JICHUAN_STORED_BLOCK_ONLY
