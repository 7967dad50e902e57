#pragma once
// A fresh folder of the system's temporary folder for one test, removed afterwards with
// every file the test left open closed first; and small helpers to make and read files
// behind the commands' back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include "commands/file_registry.h"
#include "commands/file_system.h"

// Bytes that do not repeat with any block size the file commands use (4096) or the tests
// use, so a block moved to the wrong place shows.
inline std::string NonRepeatingBytes(std::size_t length) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

class FileTestFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process in the name: two checkouts testing at once must not share folders.
#ifdef _WIN32
    const int process = _getpid();
#else
    const int process = static_cast<int>(getpid());
#endif
    folder_ = std::filesystem::temp_directory_path() / (std::string("jichuan-") + test->test_suite_name() + "-" +
                                                        test->name() + "-" + std::to_string(process));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }

  void TearDown() override {
    CloseAllRegisteredFiles();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The folder's path is ASCII, the same in every code page; the name is appended as
  // bytes, so that a GBK name stays GBK.
  std::string PathOf(const std::string& name) const { return (folder_ / "").string() + name; }

  static void WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  static std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }

  static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

  // The position of an open file, straight from the system.
  static std::int64_t PositionOf(int file) {
    std::int64_t position = -1;
    CurrentFileSystem().seek(RegisteredFileHandle(file), 0, kSeekFromCurrent, &position);
    return position;
  }

  std::filesystem::path folder_;
};
