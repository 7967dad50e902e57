// jichuan-save on a Windows console: the console is told apart from a pipe or a file, and
// Chinese written to it reads back as the same characters from the screen, whatever the
// console's code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cli/platform.h"
#include "tests/commands/file_test_folder.h"
#include "tools/save_maker.h"

namespace {

class ConsoleTest : public FileTestFolder {};

// A console of this process's own, for the handles and the screen to read.
// Whatever the process was started with (a terminal, a pipe, nothing) is let go first.
HANDLE OwnConsoleOutput() {
  FreeConsole();
  if (!AllocConsole()) return INVALID_HANDLE_VALUE;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                   CONSOLE_TEXTMODE_BUFFER, nullptr);
}

TEST_F(ConsoleTest, OnlyAConsoleIsTakenForOne) {
  HANDLE reading = nullptr, writing = nullptr;
  ASSERT_TRUE(CreatePipe(&reading, &writing, nullptr, 0));
  const std::string out = PathOf("out.txt");
  std::wstring path(out.begin(), out.end());
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE console = OwnConsoleOutput();
  ASSERT_NE(console, INVALID_HANDLE_VALUE) << GetLastError();
  struct Case {
    const char* what;
    HANDLE handle;
    bool console;
  };
  const Case cases[] = {{"pipe", writing, false},   {"file", file, false},
                        {"console", console, true}, {"none", INVALID_HANDLE_VALUE, false},
                        {"null", nullptr, false}};
  for (const Case& handle : cases) {
    SCOPED_TRACE(handle.what);
    EXPECT_EQ(IsConsoleHandle(handle.handle), handle.console);
  }
  CloseHandle(reading);
  CloseHandle(writing);
  CloseHandle(file);
  CloseHandle(console);
}

TEST_F(ConsoleTest, ChineseOnAConsoleReadsBackAsTheSameCharacters) {
  const char* program = std::getenv("JICHUAN_SAVE_PROGRAM");
  ASSERT_NE(program, nullptr) << "JICHUAN_SAVE_PROGRAM names jichuan-save.exe";
  const std::string save = PathOf("Save001.bin");
  WriteWholeFile(save, MakeSave(SaveRecipe()));
  HANDLE console = OwnConsoleOutput();
  ASSERT_NE(console, INVALID_HANDLE_VALUE) << GetLastError();
  // A code page that has no Chinese at all: bytes written to the console would show as
  // one Latin glyph per byte.
  SetConsoleOutputCP(437);
  CONSOLE_SCREEN_BUFFER_INFO before;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &before));

  std::wstring command = L"\"" + std::wstring(program, program + std::strlen(program)) + L"\" show \"" +
                         std::wstring(save.begin(), save.end()) + L"\"";
  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  start.hStdOutput = console;
  start.hStdError = console;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &process))
      << GetLastError();
  ASSERT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
  DWORD status = 1;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  EXPECT_EQ(status, 0u);

  CONSOLE_SCREEN_BUFFER_INFO after;
  ASSERT_TRUE(GetConsoleScreenBufferInfo(console, &after));
  std::wstring screen;
  for (SHORT row = 0; row <= after.dwCursorPosition.Y; ++row) {
    std::wstring line(static_cast<std::size_t>(after.dwSize.X), L' ');
    DWORD read = 0;
    ASSERT_TRUE(ReadConsoleOutputCharacterW(console, &line[0], static_cast<DWORD>(line.size()), COORD{0, row}, &read));
    line.resize(read);
    screen += line + L"\n";
  }
  CloseHandle(console);
  EXPECT_NE(screen.find(L"level4   \u4eba\u7269\u672a\u51fa\u573a  (not joined yet)"), std::wstring::npos)
      << "the screen holds no line of level4 in Chinese:\n" << ::testing::PrintToString(screen);
}

}  // namespace
