// The system libraries loaded on first use, under Wine: every function the frame and the
// controls look up is found, in the system folder, and what is missing answers null.
#include "app/system_libraries.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring FolderOf(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(module, path, MAX_PATH);
  std::wstring folder = path;
  return folder.substr(0, folder.rfind(L'\\'));
}

std::wstring FolderOfModuleHolding(FARPROC function) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(function), &module))
    return L"";
  return FolderOf(module);
}

// A 32-bit program on a 64-bit system is shown its libraries in the 32-bit system folder.
bool IsSystemFolder(const std::wstring& folder) {
  wchar_t system[MAX_PATH] = {}, wow64[MAX_PATH] = {};
  GetSystemDirectoryW(system, MAX_PATH);
  const bool hasWow64 = GetSystemWow64DirectoryW(wow64, MAX_PATH) != 0;
  return _wcsicmp(folder.c_str(), system) == 0 || (hasWow64 && _wcsicmp(folder.c_str(), wow64) == 0);
}

TEST(SystemLibraries, FindEveryFunctionLoadedOnFirstUseInTheSystemFolder) {
  for (const SystemFunctionName& function : kFunctionsLoadedOnFirstUse) {
    SCOPED_TRACE(function.name);
    const FARPROC found = SystemLibraryFunction(function);
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(IsSystemFolder(FolderOfModuleHolding(found)));
  }
}

TEST(SystemLibraries, AnswerNullForWhatIsMissing) {
  EXPECT_EQ(SystemLibraryFunction({L"winmm.dll", "NoSuchFunction"}), nullptr);
  EXPECT_EQ(SystemLibraryFunction({L"no-such-library.dll", "PlaySoundW"}), nullptr);
}

// A file of a system library's name beside the program is not what is loaded.
TEST(SystemLibraries, PassOverALibraryPlantedBesideTheProgram) {
  const SystemFunctionName planted = {L"mpr.dll", "WNetGetConnectionW"};
  ASSERT_EQ(GetModuleHandleW(planted.library), nullptr) << "the test needs a library not loaded yet";
  const std::wstring plantedPath = FolderOf(nullptr) + L"\\" + planted.library;
  FILE* file = _wfopen(plantedPath.c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  std::fputs("MZ not a library", file);
  std::fclose(file);
  const FARPROC found = SystemLibraryFunction(planted);
  _wremove(plantedPath.c_str());
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(IsSystemFolder(FolderOfModuleHolding(found)));
}

TEST(SystemLibraries, TypedLookUpCallsTheFunction) {
  const auto initialise = SystemFunction<decltype(InitCommonControlsEx)>(kInitialiseCommonControls);
  ASSERT_NE(initialise, nullptr);
  INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_WIN95_CLASSES};
  EXPECT_TRUE(initialise(&classes));
}

}  // namespace
