#pragma once
// A folder of saves for one test, an editor whose backups go into it, and a file system
// that fails on cue or keeps a diary of what was done to which file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/file_registry.h"
#include "base/memory.h"
#include "commands/file_commands.h"
#include "commands/file_system.h"
#include "editor/save_editor.h"
#include "tests/commands/file_test_folder.h"
#include "tools/save_maker.h"

// Files written and read through the commands, so that GBK names mean the same natively
// and under Wine.
inline bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  int file = FileOpen(path.c_str(), 4, 1);
  if (file == 0) return false;
  void* byteSet = NewByteSet(bytes.data(), bytes.size());
  bool written = bytes.empty() || FileWriteBytes(file, byteSet);
  FreeMemory(byteSet);
  FileClose(file);
  return written;
}

// The content, or "<missing>" when the file cannot be opened.
inline std::string ReadFileBytes(const std::string& path) {
  int file = FileOpen(path.c_str(), 1, 1);
  if (file == 0) return "<missing>";
  std::string bytes;
  for (;;) {
    void* piece = FileReadBytes(file, 1 << 20);
    if (piece == nullptr) break;
    bytes.append(reinterpret_cast<const char*>(ByteSetBytes(piece)), ByteSetLength(piece));
    FreeMemory(piece);
  }
  FileClose(file);
  return bytes;
}

inline bool FileExists(const std::string& path) { return ReadFileBytes(path) != "<missing>"; }

// Where two contents first differ, or -1: keeps a failure message short.
inline std::int64_t FirstDifference(const std::string& actual, const std::string& expected) {
  std::size_t shorter = actual.size() < expected.size() ? actual.size() : expected.size();
  for (std::size_t i = 0; i < shorter; ++i) {
    if (actual[i] != expected[i]) return static_cast<std::int64_t>(i);
  }
  return actual.size() == expected.size() ? -1 : static_cast<std::int64_t>(shorter);
}

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

class SaveTest : public FileTestFolder {
 protected:
  void SetUp() override {
    FileTestFolder::SetUp();
    AllocateItemTables(editor_);
    FillItemTables(editor_);
    editor_.backupFolder = Folder() + kSeparator + "backup" + kSeparator;
  }
  void TearDown() override {
    CloseSave(editor_);
    FreeItemTables(editor_);
    FileTestFolder::TearDown();
  }

  std::string Folder() const { return folder_.string(); }
  std::string PathIn(const std::string& name) const { return Folder() + kSeparator + name; }

  // Writes the bytes to a file of the folder and answers its path.
  std::string Put(const std::string& name, const std::string& bytes) {
    std::string path = PathIn(name);
    EXPECT_TRUE(WriteFileBytes(path, bytes)) << path;
    return path;
  }

  // The bytes, then a hole up to `length`: a file of gigabytes that costs no disk.
  std::string PutSparse(const std::string& name, const std::string& bytes, std::int64_t length) {
    std::string path = Put(name, bytes);
    const FileSystem& system = PlatformFileSystem();
    FileHandle file = system.open(path.c_str(), 3, 1);
    EXPECT_NE(file, kNoFileHandle) << path;
    if (file != kNoFileHandle) {
      EXPECT_TRUE(system.setLength(file, length)) << path;
      system.close(file);
    }
    return path;
  }

  // The file's length as the system tells it, or -1.
  static std::int64_t LengthOf(const std::string& path) {
    const FileSystem& system = PlatformFileSystem();
    FileHandle file = system.open(path.c_str(), 1, 1);
    std::int64_t length = -1;
    if (file == kNoFileHandle) return -1;
    if (!system.length(file, &length)) length = -1;
    system.close(file);
    return length;
  }

  // Puts the save and opens it in the editor.
  std::string Open(const std::string& bytes, const std::string& name = "save.bin") {
    std::string path = Put(name, bytes);
    EXPECT_TRUE(OpenSave(editor_, path.c_str()).opened);
    return path;
  }

  SaveEditor editor_;
};

// Stands in for the platform's file system, forwarding to it, until it goes out of scope.
// It can fail the n-th write (counting from 1) after writing half of it, fail the n-th read,
// stop writes that would take a file past a length (a full disk), fail copies or flushes,
// and keeps a diary of the calls (opens to read noted as "read", the others as "open").
struct FileSystemScript {
  int failWrite = 0;  // 0: none
  bool failWritesFromThenOn = false;
  // When set, writes and flushes are failed, and writes counted, only on files opened under
  // a name holding this text.
  std::string onlyNamesHolding;
  int failRead = 0;
  std::int64_t diskLimit = -1;  // no file may grow beyond this length; -1: no limit
  bool failCopy = false;
  bool failFlush = false;
  bool failSetLength = false;
  bool failRename = false;
  // What happened.
  int writes = 0;
  int reads = 0;
  std::vector<std::string> diary;
  std::vector<FileHandle> namedFiles;  // open files whose names hold onlyNamesHolding
};

class ScriptedFileSystem {
 public:
  explicit ScriptedFileSystem(const FileSystemScript& script = FileSystemScript()) : table_(PlatformFileSystem()) {
    Script() = script;
    table_.open = Open;
    table_.read = Read;
    table_.write = Write;
    table_.setLength = SetLength;
    table_.flush = Flush;
    table_.close = Close;
    table_.copyFile = Copy;
    table_.renameFile = Rename;
    previous_ = UseFileSystem(&table_);
  }
  ~ScriptedFileSystem() { UseFileSystem(previous_); }
  ScriptedFileSystem(const ScriptedFileSystem&) = delete;
  ScriptedFileSystem& operator=(const ScriptedFileSystem&) = delete;

  static FileSystemScript& Script() {
    static FileSystemScript script;
    return script;
  }

 private:
  static std::string Handle(FileHandle handle) { return std::to_string(static_cast<long long>(handle)); }

  static FileHandle Open(const char* name, int mode, int share) {
    FileHandle handle = PlatformFileSystem().open(name, mode, share);
    FileSystemScript& script = Script();
    if (handle != kNoFileHandle && !script.onlyNamesHolding.empty() &&
        std::string(name).find(script.onlyNamesHolding) != std::string::npos) {
      script.namedFiles.push_back(handle);
    }
    const char* purpose = mode == 1 || mode == 8 ? "read " : "open ";
    script.diary.push_back(purpose + std::string(name) + " as " + Handle(handle));
    return handle;
  }
  // Whether the script's failures reach this file.
  static bool Scripted(FileHandle file) {
    const FileSystemScript& script = Script();
    return script.onlyNamesHolding.empty() ||
           std::find(script.namedFiles.begin(), script.namedFiles.end(), file) != script.namedFiles.end();
  }
  static bool Read(FileHandle file, void* buffer, std::size_t count, std::size_t* bytesRead) {
    if (++Script().reads == Script().failRead) return false;
    return PlatformFileSystem().read(file, buffer, count, bytesRead);
  }
  static bool Write(FileHandle file, const void* buffer, std::size_t count) {
    FileSystemScript& script = Script();
    script.diary.push_back("write " + Handle(file));
    if (!Scripted(file)) return PlatformFileSystem().write(file, buffer, count);
    ++script.writes;
    bool fails = script.failWrite != 0 &&
                 (script.writes == script.failWrite || (script.failWritesFromThenOn && script.writes > script.failWrite));
    if (fails) {
      PlatformFileSystem().write(file, buffer, count / 2);
      return false;
    }
    std::int64_t position = 0;
    std::int64_t length = 0;
    if (script.diskLimit >= 0 && PlatformFileSystem().seek(file, 0, kSeekFromCurrent, &position) &&
        PlatformFileSystem().length(file, &length) && position + static_cast<std::int64_t>(count) > script.diskLimit &&
        position + static_cast<std::int64_t>(count) > length) {
      // A full disk takes what fits, then refuses the rest.
      std::int64_t fits = script.diskLimit > position ? script.diskLimit - position : 0;
      PlatformFileSystem().write(file, buffer, static_cast<std::size_t>(fits));
      return false;
    }
    return PlatformFileSystem().write(file, buffer, count);
  }
  static bool SetLength(FileHandle file, std::int64_t length) {
    return !Script().failSetLength && PlatformFileSystem().setLength(file, length);
  }
  static bool Flush(FileHandle file) {
    Script().diary.push_back("flush " + Handle(file));
    return !(Script().failFlush && Scripted(file)) && PlatformFileSystem().flush(file);
  }
  static void Close(FileHandle file) {
    FileSystemScript& script = Script();
    script.diary.push_back("close " + Handle(file));
    script.namedFiles.erase(std::remove(script.namedFiles.begin(), script.namedFiles.end(), file),
                            script.namedFiles.end());
    PlatformFileSystem().close(file);
  }
  static bool Copy(const char* source, const char* destination) {
    Script().diary.push_back("copy to " + std::string(destination));
    return !Script().failCopy && PlatformFileSystem().copyFile(source, destination);
  }

  static bool Rename(const char* from, const char* to) {
    Script().diary.push_back("rename to " + std::string(to));
    return !Script().failRename && PlatformFileSystem().renameFile(from, to);
  }

  FileSystem table_;
  const FileSystem* previous_;
};
