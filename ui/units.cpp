/*
 * Carries the handlers' reads, writes and method calls to the frame. Properties go through
 * GetUnitProperty and SetUnitProperty by window, unit and index, and pointers travel as two 32-bit
 * words. Method commands go through CallCommand with argument triples whose first names the window
 * or control and its type tag. The command line and the edit boxes' focus and read-only state are
 * reached through the system directly, on the handle LiveWindowOf gives.
 */
#include "ui/units.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cstring>
#include <memory>

#include "app/dispatch.h"
#include "app/program.h"
#include "app/window_store.h"
#include "base/text_conversion.h"
#include "controls/method_commands.h"
#include "description/property_blocks.h"

namespace {

ArgumentTriple UnitReference(std::uint32_t window, std::uint32_t unit, std::uint32_t type) {
  return {window, unit, type};
}

// Each command here answers in the result's first word, and a nonzero word reads as true; callers
// that want no answer drop it.
bool CallForBool(CommandFunction command, std::initializer_list<ArgumentTriple> arguments) {
  CommandResult result;
  frame.CallCommand(command, static_cast<int>(arguments.size()), arguments.begin(), &result);
  return result.words[0] != 0;
}

std::uint32_t LowWord(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
// A pointer goes to SetUnitProperty as a low and a high 32-bit word; on a 32-bit build the shift
// leaves the high word 0.
std::uint32_t HighWord(const void* pointer) {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(pointer)) >> 32);
}

}  // namespace

// The frame hands back text it allocated, so it is copied before FreeMemory; a null answer reads
// as empty text.
std::string ReadText(std::uint32_t window, std::uint32_t unit, int index) {
  auto* text = reinterpret_cast<char*>(static_cast<std::uintptr_t>(frame.GetUnitProperty(window, unit, index, -1)));
  std::string copy = text != nullptr ? text : "";
  frame.FreeMemory(text);
  return copy;
}

void WriteText(std::uint32_t window, std::uint32_t unit, int index, const char* text) {
  frame.SetUnitProperty(window, unit, index, -1, LowWord(text), HighWord(text));
}

void WriteBool(std::uint32_t window, std::uint32_t unit, int index, bool value) {
  frame.SetUnitProperty(window, unit, index, -1, value ? 1 : 0, 0);
}

bool LoadNonModal(std::uint32_t window) {
  // No owner, not modal.
  return CallForBool(LoadCommand, {UnitReference(window, 0, units::kWindowTypeTag)});
}

void DestroyWindowLater(std::uint32_t window) {
  CallForBool(DestroyCommand, {UnitReference(window, 0, units::kWindowTypeTag)});
}

bool OpenFileDialog(std::uint32_t window, std::uint32_t dialog) {
  return CallForBool(OpenCommand, {UnitReference(window, dialog, units::kCommonDlgTypeTag)});
}

bool IsRowSelected(std::uint32_t window, std::uint32_t list, int row) {
  return CallForBool(IsSelectedCommand, {UnitReference(window, list, units::kListBoxTypeTag), IntArgument(row)});
}

int ReadNumber(std::uint32_t window, std::uint32_t unit, int index) {
  return static_cast<int>(frame.GetUnitProperty(window, unit, index, -1));
}

void WriteRows(std::uint32_t window, std::uint32_t unit, int index, const std::vector<std::string>& rows) {
  // A byte set: the 32-bit 1, the length, then the list's bytes.
  const std::vector<std::uint8_t> list = EncodeTextList(rows);
  // For rows that encode to 10 bytes the set is 18 bytes: 1, then 10, then the 10 bytes of the
  // list.
  std::vector<std::uint8_t> byteSet(8 + list.size());
  const std::uint32_t header[2] = {1, static_cast<std::uint32_t>(list.size())};
  std::memcpy(byteSet.data(), header, sizeof header);
  if (!list.empty()) std::memcpy(byteSet.data() + 8, list.data(), list.size());
  frame.SetUnitProperty(window, unit, index, -1, LowWord(byteSet.data()), HighWord(byteSet.data()));
}

bool SelectRow(std::uint32_t window, std::uint32_t list, int row, bool selected) {
  return CallForBool(SetSelectedCommand,
                     {UnitReference(window, list, units::kListBoxTypeTag), IntArgument(row), BoolArgument(selected)});
}

void* WindowHandle(std::uint32_t window) { return LiveWindowOf(window, 0); }

int SavesGivenAtStart(std::string* first) {
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&LocalFree)> arguments(CommandLineToArgvW(GetCommandLineW(), &count), LocalFree);
  int given = 0;
  // If CommandLineToArgvW fails, the array is null and no save is counted. Argument 0 is the
  // program itself.
  for (int i = 1; arguments != nullptr && i < count; ++i) {
    // An empty argument ("" from a shortcut) names no file.
    if (arguments.get()[i][0] == L'\0') continue;
    // Only the first non-empty argument is converted, but every later one is still counted:
    // `jichuan.exe a b` returns 2 with first set to a.
    if (given++ == 0) *first = GbkPathFromWide(arguments.get()[i]);
  }
  return given;
}

void FocusAndSelectAll(std::uint32_t window, std::uint32_t box) {
  HWND handle = LiveWindowOf(window, box);
  // The handle is null when the window or the box is not loaded, and then there is nothing to
  // focus.
  if (handle == nullptr) return;
  SetFocus(handle);
  // A selection from 0 to -1 covers the whole text.
  SendMessageW(handle, EM_SETSEL, 0, -1);
}

void SetReadOnly(std::uint32_t window, std::uint32_t box, bool readOnly) {
  HWND handle = LiveWindowOf(window, box);
  if (handle != nullptr) SendMessageW(handle, EM_SETREADONLY, readOnly ? TRUE : FALSE, 0);
}
