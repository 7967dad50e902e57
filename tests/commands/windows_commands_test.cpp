// What only Windows decides: names in GBK, the message box's rules and
// DLL commands with the system's libraries.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/text_conversion.h"
#include "commands/dialog_commands.h"
#include "commands/dll_commands.h"
#include "commands/file_commands.h"
#include "tests/commands/file_test_folder.h"
#include "tests/support/runtime_error_catcher.h"

namespace {

// FileTestFolder gives each test a fresh temporary folder, and closes any files left open before
// removing it.
class WindowsFileTest : public FileTestFolder {};

// Names are given as GBK bytes and looked up through the wide API with the same characters in
// UTF-16. A name the commands passed under another code page would therefore not be found.
// DirCreate answers false once the folder exists.
TEST_F(WindowsFileTest, GbkNamesReachTheSystemAsTheirCharacters) {
  const std::string save = PathOf("\xB4\xE6\xB5\xB5.bin");    // "存档.bin"
  const std::string folder = PathOf("\xB1\xB8\xB7\xDD");      // "备份"
  const std::string copy = folder + "\\\xB4\xE6\xB5\xB5.bin";
  // PathOf("") ends in a separator, so wide names can be appended directly.
  const std::wstring wideFolder = WideFromGbk(PathOf(""));
  int file = FileOpen(save.c_str(), 6, 1);
  ASSERT_NE(file, 0);
  FileClose(file);
  EXPECT_NE(GetFileAttributesW((wideFolder + L"\u5B58\u6863.bin").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DirCreate(folder.c_str()));
  EXPECT_FALSE(DirCreate(folder.c_str()));
  EXPECT_EQ(GetFileAttributesW((wideFolder + L"\u5907\u4EFD").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  EXPECT_TRUE(FileCopy(save.c_str(), copy.c_str()));
  EXPECT_NE(GetFileAttributesW((wideFolder + L"\u5907\u4EFD\\\u5B58\u6863.bin").c_str()), INVALID_FILE_ATTRIBUTES);
}

// --- InfoBox ------------------------------------------------------------------------

TEST(InfoBoxTest, ContentAsText) {
  struct Case {
    ArgumentTriple content;
    const char* text;
  };
  // Numbers become decimal text, and a bool or a date-time becomes words. A null byte set, a tag
  // outside the basic types and an omitted argument all give the empty text.
  const Case cases[] = {
      {TextArgument("\xB4\xE6\xB5\xB5\xB4\xF2\xBF\xAA\xB3\xC9\xB9\xA6"), "\xB4\xE6\xB5\xB5\xB4\xF2\xBF\xAA\xB3\xC9\xB9\xA6"},  // "存档打开成功"
      {IntArgument(-3), "-3"},
      {DoubleArgument(2.5), "2.5"},
      {BoolArgument(false), "\xBC\xD9"},  // "假"
      {DateTimeArgument(0.5), "1899\xC4\xEA" "12\xD4\xC2" "30\xC8\xD5" "12\xCA\xB1"},
      {BytesArgument(nullptr), ""},
      {ArgumentTriple{0x52010001, 0, 0x00010001}, ""},
      {kOmittedArgument, ""},
  };
  for (const Case& row : cases) EXPECT_EQ(InfoBoxText(row.content), row.text);
}

// MB_TASKMODAL is added to the requested style unless MB_SYSTEMMODAL is in it.
TEST(InfoBoxTest, TaskModalUnlessSystemModal) {
  EXPECT_EQ(InfoBoxStyle(0), static_cast<unsigned>(MB_OK | MB_TASKMODAL));
  EXPECT_EQ(InfoBoxStyle(MB_YESNO | MB_ICONQUESTION), static_cast<unsigned>(MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL));
  EXPECT_EQ(InfoBoxStyle(MB_SYSTEMMODAL), static_cast<unsigned>(MB_SYSTEMMODAL));
  EXPECT_EQ(InfoBoxStyle(MB_TASKMODAL), static_cast<unsigned>(MB_TASKMODAL));
}

// OK, Cancel, Abort, Retry, Ignore, Yes and No count 0 to 6. The values 0, IDCLOSE and IDTRYAGAIN
// answer 0, as OK does.
TEST(InfoBoxTest, AnswersCountButtonsFromZero) {
  const int answers[][2] = {{IDOK, 0},    {IDCANCEL, 1}, {IDABORT, 2}, {IDRETRY, 3}, {IDIGNORE, 4},
                            {IDYES, 5},   {IDNO, 6},     {0, 0},       {IDCLOSE, 0}, {IDTRYAGAIN, 0}};
  for (const auto& pair : answers) EXPECT_EQ(InfoBoxAnswer(pair[0]), pair[1]) << pair[0];
}

// --- DLL commands -------------------------------------------------------------------

std::string PlantedLibraryPath() {
  wchar_t module[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
  std::wstring folder(module, length);
  // rfind finds the last backslash, so the folder keeps its separator; the result is GBK, like the
  // other library names.
  return GbkFromWide((folder.substr(0, folder.rfind(L'\\') + 1) + L"jichuan_planted.dll").c_str());
}

class DllCommandsTest : public ::testing::Test {
 protected:
  // These are indexes into the two tables given to InitialiseDllCommands. kEntryCount, one past
  // the last, is also tried as an index that has no entry.
  enum Entry {
    kLoadLibrary, kGetProcAddress, kCopy, kCallWindowProcedure, kMissingFunction, kMissingLibrary,
    kPlantedByBareName, kPlantedByPath, kPlantedByOrdinal, kShellUtility, kEntryCount
  };
  void SetUp() override {
    plantedPath_ = PlantedLibraryPath();
    // An empty library name means the default libraries. The planted file is named both bare and
    // by full path, and "#7" asks for an ordinal.
    const char* libraries[kEntryCount] = {"", "", "", "", "", "nosuch_library.dll", "jichuan_planted.dll",
                                          plantedPath_.c_str(), plantedPath_.c_str(), "shlwapi.dll"};
    const char* functions[kEntryCount] = {"LoadLibraryA", "GetProcAddress", "lstrcpyn", "CallWindowProcA",
                                          "NoSuchFunctionAnywhere", "Anything", "PlantedFunction",
                                          "PlantedFunction", "#7", "StrToIntExA"};
    for (int i = 0; i < kEntryCount; ++i) {
      libraries_[i] = libraries[i];
      functions_[i] = functions[i];
    }
    InitialiseDllCommands(kEntryCount, libraries_, functions_);
  }
  // Unloads the entries' libraries so that no resolution carries into the next test.
  void TearDown() override { FreeDllCommandLibraries(); }

  // The run-time error message that resolving an entry raises, or "" when it resolves.
  static std::string ResolutionError(std::uint32_t index) {
    // While the catcher lives, a raised run-time error arrives as a RuntimeErrorRaised exception
    // and is caught below.
    RuntimeErrorCatcher catcher;
    try {
      ResolveDllCommand(index);
      return "";
    } catch (const RuntimeErrorRaised& error) {
      EXPECT_EQ(error.code, 0);
      return error.message;
    }
  }

  std::string plantedPath_;
  const char* libraries_[kEntryCount];
  const char* functions_[kEntryCount];
};

// With no library named, these functions resolve to the same addresses that kernel32 and user32
// give.
TEST_F(DllCommandsTest, EmptyLibraryNameFindsTheDefaultLibraries) {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  EXPECT_EQ(ResolveDllCommand(kLoadLibrary), reinterpret_cast<void*>(GetProcAddress(kernel, "LoadLibraryA")));
  EXPECT_EQ(ResolveDllCommand(kGetProcAddress), reinterpret_cast<void*>(GetProcAddress(kernel, "GetProcAddress")));
  HMODULE user = GetModuleHandleW(L"user32.dll");
  ASSERT_NE(user, nullptr);  // the test program links it
  EXPECT_EQ(ResolveDllCommand(kCallWindowProcedure), reinterpret_cast<void*>(GetProcAddress(user, "CallWindowProcA")));
  void* first = ResolveDllCommand(kCopy);
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(ResolveDllCommand(kCopy), first);  // cached
}

// CallDllCommand passes its arguments straight on and answers the function's result as the
// requested type. Functions fetched through the LoadLibraryA and GetProcAddress entries can
// therefore be called as the program would call them.
TEST_F(DllCommandsTest, CallsBehaveAsDirectCalls) {
  char text[] = "0x1A";
  char* same = CallDllCommand<char*>(kCopy, text, text, 0);  // copies nothing, answers the destination
  EXPECT_EQ(same, text);
  EXPECT_STREQ(text, "0x1A");
  // The program's route to StrToIntExA: load the library, find the function, call it.
  auto shell = CallDllCommand<HMODULE>(kLoadLibrary, "shlwapi.dll");
  ASSERT_NE(shell, nullptr);
  auto parse = CallDllCommand<FARPROC>(kGetProcAddress, shell, "StrToIntExA");
  ASSERT_NE(parse, nullptr);
  int value = 0;
  using StrToIntEx = BOOL(WINAPI*)(const char*, DWORD, int*);
  reinterpret_cast<StrToIntEx>(reinterpret_cast<void (*)()>(parse))(text, 1, &value);
  EXPECT_EQ(value, 26);
  // And by a bare library name, from the system folder.
  value = 0;
  CallDllCommand<BOOL>(kShellUtility, "0xFF", 1u, &value);
  EXPECT_EQ(value, 255);
}

// Each message names the missing function, and for a missing library it names the library too.
TEST_F(DllCommandsTest, UnresolvableEntriesAreRunTimeErrorsThatNameThem) {
  // "无法找到指定DLL库文件中的输出命令“NoSuchFunctionAnywhere”"
  EXPECT_EQ(ResolutionError(kMissingFunction),
            "\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8"
            "DLL\xBF\xE2\xCE\xC4\xBC\xFE\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0"
            "NoSuchFunctionAnywhere\xA1\xB1");
  // "无法找到指定DLL库文件“nosuch_library.dll”中的输出命令“Anything”"
  EXPECT_EQ(ResolutionError(kMissingLibrary),
            "\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8"
            "DLL\xBF\xE2\xCE\xC4\xBC\xFE\xA1\xB0nosuch_library.dll\xA1\xB1\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0"
            "Anything\xA1\xB1");
  // An index past the tables is also a run-time error with a message.
  EXPECT_FALSE(ResolutionError(kEntryCount).empty());
}

TEST_F(DllCommandsTest, BareNamesNeverLoadAFileBesideTheProgram) {
  // The file is checked to be there first, so the bare-name failure cannot come from a missing
  // file.
  ASSERT_NE(GetFileAttributesW(WideFromGbk(plantedPath_).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(ResolutionError(kPlantedByBareName), "");
  // Given with its drive, the same file loads, by name and by ordinal.
  EXPECT_EQ(CallDllCommand<int>(kPlantedByPath), 42);
  // Ordinal 7 must reach the same address as the name.
  EXPECT_EQ(ResolveDllCommand(kPlantedByOrdinal), ResolveDllCommand(kPlantedByPath));
}

// Freeing unloads the planted library, and the next call loads it again instead of using the
// address cached before.
TEST_F(DllCommandsTest, FreeingForgetsTheCache) {
  EXPECT_EQ(CallDllCommand<int>(kPlantedByPath), 42);
  FreeDllCommandLibraries();
  EXPECT_EQ(GetModuleHandleW(L"jichuan_planted.dll"), nullptr);  // unloaded
  EXPECT_EQ(CallDllCommand<int>(kPlantedByPath), 42);           // and found again
}

}  // namespace
