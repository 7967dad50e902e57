// The system libraries loaded on first use, under Wine: every function the frame and the
// controls look up is found, in the system folder, and what is missing answers null.
#include "app/system_libraries.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cwchar>
#include <string>

namespace {

std::wstring FolderOfModuleHolding(FARPROC function) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(function), &module))
    return L"";
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.rfind(L'\\'));
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

struct LookUp {
  const wchar_t* library;
  const char* name;
};

constexpr LookUp kUsedFunctions[] = {
    {L"winmm.dll", "PlaySoundW"},           {L"winmm.dll", "PlaySoundA"},
    {L"comdlg32.dll", "GetOpenFileNameW"},  {L"comdlg32.dll", "GetSaveFileNameW"},
    {L"comdlg32.dll", "ChooseFontW"},       {L"comctl32.dll", "InitCommonControlsEx"},
};

TEST(SystemLibraries, FindEveryFunctionUsedInTheSystemFolder) {
  for (const LookUp& lookUp : kUsedFunctions) {
    SCOPED_TRACE(lookUp.name);
    const FARPROC function = SystemLibraryFunction(lookUp.library, lookUp.name);
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(_wcsicmp(FolderOfModuleHolding(function).c_str(), SystemFolder().c_str()), 0);
  }
}

TEST(SystemLibraries, AnswerNullForWhatIsMissing) {
  EXPECT_EQ(SystemLibraryFunction(L"winmm.dll", "NoSuchFunction"), nullptr);
  EXPECT_EQ(SystemLibraryFunction(L"no-such-library.dll", "PlaySoundW"), nullptr);
}

TEST(SystemLibraries, TypedLookUpCallsTheFunction) {
  const auto initialise = SystemFunction<decltype(InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx");
  ASSERT_NE(initialise, nullptr);
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_WIN95_CLASSES};
  EXPECT_TRUE(initialise(&classes));
  WNDCLASSEXW toolTips = {};
  toolTips.cbSize = sizeof toolTips;
  EXPECT_TRUE(GetClassInfoExW(nullptr, TOOLTIPS_CLASSW, &toolTips));
}

}  // namespace
