#pragma once
// An in-memory file system behind the editor's seam, with what a power cut does to a real
// disk: only flushed bytes are sure to survive. At a cut, each sector written since its
// file's last flush is kept or lost on its own, a file's length is its flushed or its latest
// one, and of the folder changes made since the last flush any prefix may have reached the
// disk. It can also fail one chosen call, or stop a thread at one, for races.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "commands/file_system.h"

class SimulatedDisk {
 public:
  // The sectors a cut keeps or loses one by one.
  static constexpr std::size_t kSectorSize = 512;

  explicit SimulatedDisk(std::uint64_t seed);
  ~SimulatedDisk();
  SimulatedDisk(const SimulatedDisk&) = delete;
  SimulatedDisk& operator=(const SimulatedDisk&) = delete;

  // --- what another program, or the test, does at once and durably ---------------------
  void MakeFolder(const std::string& path);
  void PutFile(const std::string& path, const std::string& bytes);
  // The bytes a process would read now; "<missing>" when no file has that name.
  std::string FileBytes(const std::string& path) const;
  bool Exists(const std::string& path) const;
  // The files directly in a folder, by full path.
  std::vector<std::string> FilesIn(const std::string& folder) const;

  // --- faults ------------------------------------------------------------------------
  enum class Fault { kNone, kPowerCut, kFailedCall };
  // From now on calls are counted from 1; the call numbered `at` fails, or cuts the power:
  // then it and every call after it fail until Restart.
  void Arm(Fault fault, int at);
  void Disarm();
  int CallsCounted() const;
  // Calls made meanwhile are neither counted nor failed (a power cut still stops them).
  void SetCounting(bool counting);
  bool PowerWasCut() const;
  // The machine comes back: the disk as the cut left it, no file open, no lock held.
  void Restart();

  // Stops the thread that makes a call for which `when` answers true (asked with the
  // routine's name and the path it names, if any), there until Resume; answers the pause's
  // number. Each pause stops one call.
  using PausePoint = std::function<bool(const char* routine, const std::string& path)>;
  int PauseAt(PausePoint when);
  // Waits, up to the deadline, until a thread stopped at that pause (none for -1) or `done`
  // says so.
  bool WaitUntilPausedOr(int pause, const std::function<bool()>& done, int milliseconds);
  void Resume(int pause);
  // Lets every stopped thread go, and stops none after.
  void ResumeAll();

  // Seconds since 1970 for the editor's clock; moves on by one each time it is read.
  static std::int64_t Clock();

 private:
  struct Inode {
    std::string bytes;    // what a process reads now
    std::string flushed;  // what the last flush put on disk
    std::int64_t modified = 0;
    std::int64_t writes = 0;
  };
  struct Names {
    std::map<std::string, int> files;
    std::set<std::string> folders;
  };
  struct OpenFile {
    int inode;
    std::int64_t position;
    bool reads;
    bool writes;
  };

  friend struct SimulatedDiskRoutines;
  Names& CurrentNames() { return names_.back(); }
  const Names& CurrentNames() const { return names_.back(); }
  void ChangeNames(const std::function<void(Names&)>& change);
  static std::string Plain(const std::string& path);
  static std::string FolderOf(const std::string& path);

  mutable std::mutex mutex_;
  std::mt19937_64 random_;
  std::map<int, Inode> inodes_;
  int nextInode_ = 1;
  // Every state of the names since the last flush, oldest first: a cut keeps one of them.
  std::vector<Names> names_;
  std::map<FileHandle, OpenFile> open_;
  FileHandle nextHandle_ = 100;
  std::map<int, FileHandle> locks_;
  Fault fault_ = Fault::kNone;
  int armedAt_ = 0;
  int calls_ = 0;
  bool counting_ = true;
  bool cut_ = false;
  struct Pause {
    PausePoint when;
    bool reached = false;
    bool resumed = false;
  };
  std::vector<Pause> pauses_;
  std::condition_variable pauseChanged_;
  FileSystem table_{};
  const FileSystem* previous_ = nullptr;
  SimulatedDisk* previousDisk_ = nullptr;
};
