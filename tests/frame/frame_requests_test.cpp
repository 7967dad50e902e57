// The frame's requests that need no window, under Wine: a file opened elsewhere is
// registered (request 2012) as a number the file commands then use.
#include "app/frame.h"

#include <gtest/gtest.h>

#include "commands/file_commands.h"
#include "tests/commands/file_test_folder.h"

namespace {

class RegisterFileRequest : public FileTestFolder {};

TEST_F(RegisterFileRequest, MakesANumberTheFileCommandsUse) {
  const std::string path = PathOf("registered.bin");
  WriteWholeFile(path, "four");
  const FileHandle handle = CurrentFileSystem().open(path.c_str(), 3, 1);
  ASSERT_NE(handle, kNoFileHandle);

  const auto number = static_cast<int>(FrameNotify(kRequestRegisterFile, handle, kDiskFileKind));
  ASSERT_GT(number, 0);
  EXPECT_EQ(FrameNotify(kRequestCheckFile, number, 0), kDiskFileKind);
  EXPECT_EQ(FileLength(number), 4);
  EXPECT_EQ(RegisteredFileHandle(number), handle);

  EXPECT_EQ(FrameNotify(kRequestUnregisterFile, number, 0), 1);
  EXPECT_EQ(FrameNotify(kRequestCheckFile, number, 0), -1);
  EXPECT_EQ(FileLength(number), -1);
  // Unregistered, the file is its opener's again to close.
  CurrentFileSystem().close(handle);
}

TEST_F(RegisterFileRequest, RefusesNoFileAndKindsThatAreNotKinds) {
  const std::string path = PathOf("refused.bin");
  WriteWholeFile(path, "x");
  const FileHandle handle = CurrentFileSystem().open(path.c_str(), 3, 1);
  ASSERT_NE(handle, kNoFileHandle);
  struct Case {
    const char* name;
    FileHandle file;
    int kind;
  } cases[] = {
      {"no file", kNoFileHandle, kDiskFileKind},
      {"kind 0", handle, 0},
      {"the kind that means not open", handle, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FrameNotify(kRequestRegisterFile, c.file, c.kind), 0);
  }
  CurrentFileSystem().close(handle);
}

}  // namespace
