/*
 * Serves the editor's file seam from memory. The constructor fills a table of function pointers
 * with SimulatedDiskRoutines and installs it, and every routine reaches the disk through the one
 * active pointer. Each inode keeps what a process reads now apart from what the last flush left.
 * Every change of names is pushed as a new state onto names_, so Restart can pick one past state
 * and lose unflushed sectors at random. Routines first pass through Enter, which holds test pauses
 * and counts calls for an armed fault, while test-side methods such as PutFile and MakeFolder act
 * durably by collapsing the names history to its latest state.
 */
#include "tests/editor/simulated_disk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The disk the seam's routines act on. The table holds bare function pointers with no context, so
// the routines reach the disk only through this pointer; nested disks chain through previousDisk_.
SimulatedDisk* active = nullptr;
// The kind of the last failure on this thread, read back by LastError. A call that succeeds leaves
// it as it was.
thread_local FileErrorKind latestFailure = FileErrorKind::kNone;
// Shared by every disk. Clock moves it on by one before answering, while writes and new files
// stamp it without moving it, so files changed between two reads of the clock share one time.
std::int64_t clockSeconds = 1700000000;

// Records the kind and answers false, so a routine can fail in one statement. Routines that answer
// a handle use it in a comma expression and return kNoFileHandle.
bool Failed(FileErrorKind kind) {
  latestFailure = kind;
  return false;
}

}  // namespace

// The seam's routines over the active disk: each takes the disk's lock, may stop at the
// pause point, counts itself and fails when the armed fault says so.
struct SimulatedDiskRoutines {
  using Hold = std::unique_lock<std::mutex>;

  // False when the call is to fail (the fault's kind already set).
  static bool Enter(Hold& hold, SimulatedDisk& disk, const char* routine, const std::string& path) {
    // Only the first pause that is not yet reached and whose test matches stops this call. Waiting
    // on the condition variable lets go of the lock, so the test thread can inspect the disk and
    // call Resume meanwhile.
    for (std::size_t i = 0; i < disk.pauses_.size(); ++i) {
      if (disk.pauses_[i].reached || !disk.pauses_[i].when(routine, path)) continue;
      disk.pauses_[i].reached = true;
      disk.pauseChanged_.notify_all();
      disk.pauseChanged_.wait(hold, [&disk, i] { return disk.pauses_[i].resumed; });
      break;
    }
    // Checked before the fault and before counting: after a cut, every call fails, counted or not,
    // until Arm or Restart clears it.
    if (disk.cut_) return Failed(FileErrorKind::kOther);
    if (disk.fault_ == SimulatedDisk::Fault::kNone || !disk.counting_) return true;
    // Calls are counted only while a fault is armed and counting is on. Example: Arm(kFailedCall,
    // 3) lets calls 1 and 2 through, fails call 3 and lets call 4 through again. With kPowerCut,
    // call 3 also sets cut_, so call 4 fails at the check above.
    ++disk.calls_;
    // Read once per process. When the environment variable's number equals the armed call, every
    // counted call is printed, which shows which call a test should arm.
    static const char* const trace = std::getenv("JICHUAN_SIM_TRACE");
    if (trace != nullptr && std::atoi(trace) == disk.armedAt_) {
      std::fprintf(stderr, "call %d %s %s\n", disk.calls_, routine, path.c_str());
    }
    if (disk.calls_ != disk.armedAt_) return true;
    if (disk.fault_ == SimulatedDisk::Fault::kPowerCut) disk.cut_ = true;
    return Failed(FileErrorKind::kOther);
  }

  static SimulatedDisk::OpenFile* Find(SimulatedDisk& disk, FileHandle handle) {
    auto found = disk.open_.find(handle);
    return found == disk.open_.end() ? nullptr : &found->second;
  }

  static FileHandle Open(const char* name, int mode, int share) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    std::string path = SimulatedDisk::Plain(name);
    // The path the pause test and the trace see is the normalised one.
    if (!Enter(hold, disk, "open", path)) return kNoFileHandle;
    SimulatedDisk::Names& names = disk.CurrentNames();
    if (names.folders.count(path) != 0) return Failed(FileErrorKind::kIsFolder), kNoFileHandle;
    auto existing = names.files.find(path);
    bool creates = mode == kOpenEmptiedToWrite || mode == kOpenKeptToWrite || mode == kOpenKeptToReadWrite ||
                   mode == kOpenNewToWrite;
    // kOpenNewToWrite refuses a name that is already taken.
    if (existing != names.files.end() && mode == kOpenNewToWrite) return Failed(FileErrorKind::kOther), kNoFileHandle;
    int inode = 0;
    if (existing != names.files.end()) {
      inode = existing->second;
      if (mode == kOpenEmptiedToWrite) {
        // Emptying clears only the bytes a process reads, not the flushed ones, so a cut before
        // the next flush can bring the old content back.
        disk.inodes_[inode].bytes.clear();
        ++disk.inodes_[inode].writes;
      }
    } else {
      // Read-only modes don't create, and no mode creates in a missing folder: both give
      // kNotFound.
      if (!creates) return Failed(FileErrorKind::kNotFound), kNoFileHandle;
      if (names.folders.count(SimulatedDisk::FolderOf(path)) == 0) return Failed(FileErrorKind::kNotFound), kNoFileHandle;
      // The inode exists at once, but its name is only a new journal state until the next flush.
      inode = disk.nextInode_++;
      disk.inodes_[inode].modified = clockSeconds;
      disk.ChangeNames([&](SimulatedDisk::Names& changed) { changed.files[path] = inode; });
    }
    bool reads = mode == kOpenToRead || mode == kOpenToReadWrite || mode == kOpenKeptToReadWrite ||
                 mode == kOpenPlainToRead || mode == kOpenPlainToReadWrite;
    // Every mode but the two read-only ones may write.
    bool writes = mode != kOpenToRead && mode != kOpenPlainToRead;
    // Handles count up from 100 and are not reused while this disk lives.
    FileHandle handle = disk.nextHandle_++;
    disk.open_[handle] = SimulatedDisk::OpenFile{inode, 0, reads, writes};
    return handle;
  }

  static bool Read(FileHandle file, void* buffer, std::size_t count, std::size_t* bytesRead) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    if (!Enter(hold, disk, "read", std::string())) return false;
    SimulatedDisk::OpenFile* open = Find(disk, file);
    if (open == nullptr || !open->reads) return Failed(FileErrorKind::kOther);
    const std::string& bytes = disk.inodes_[open->inode].bytes;
    // The position is clamped to the length, so a read at or past the end answers true with zero
    // bytes. The subtraction below can't wrap, because at never exceeds the size.
    std::size_t at = static_cast<std::size_t>(std::min<std::int64_t>(open->position, static_cast<std::int64_t>(bytes.size())));
    std::size_t got = std::min(count, bytes.size() - at);
    if (got > 0) std::memcpy(buffer, bytes.data() + at, got);
    open->position += static_cast<std::int64_t>(got);
    *bytesRead = got;
    return true;
  }

  static bool Write(FileHandle file, const void* buffer, std::size_t count) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    // The fault's answer is kept rather than returned at once, so a failing write still puts part
    // of its bytes down below.
    bool allowed = Enter(hold, disk, "write", std::string());
    SimulatedDisk::OpenFile* open = Find(disk, file);
    if (open == nullptr || !open->writes) return Failed(FileErrorKind::kOther);
    // A failed write may have put part of its bytes down, as a full disk does.
    std::size_t written = allowed ? count : count / 2;
    // After a cut nothing lands. Example: a 10-byte write that the armed fault fails puts down 5
    // bytes, moves the position by 5 and answers false.
    if (disk.cut_) written = 0;
    SimulatedDisk::Inode& inode = disk.inodes_[open->inode];
    std::size_t at = static_cast<std::size_t>(open->position);
    // A write after a seek past the end fills the gap with zeros.
    if (inode.bytes.size() < at + written) inode.bytes.resize(at + written, '\0');
    if (written > 0) std::memcpy(&inode.bytes[at], buffer, written);
    open->position += static_cast<std::int64_t>(written);
    inode.modified = clockSeconds;
    ++inode.writes;
    return allowed;
  }

  static bool Seek(FileHandle file, std::int64_t offset, SeekOrigin origin, std::int64_t* position) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    if (!Enter(hold, disk, "seek", std::string())) return false;
    SimulatedDisk::OpenFile* open = Find(disk, file);
    if (open == nullptr) return Failed(FileErrorKind::kOther);
    // From the end means from the current length. A result below zero fails, but a position past
    // the end is allowed. The position pointer may be null.
    std::int64_t base = origin == kSeekFromStart     ? 0
                        : origin == kSeekFromCurrent ? open->position
                                                     : static_cast<std::int64_t>(disk.inodes_[open->inode].bytes.size());
    if (base + offset < 0) return Failed(FileErrorKind::kOther);
    open->position = base + offset;
    if (position != nullptr) *position = open->position;
    return true;
  }

  static bool Length(FileHandle file, std::int64_t* length) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    if (!Enter(hold, disk, "length", std::string())) return false;
    SimulatedDisk::OpenFile* open = Find(disk, file);
    if (open == nullptr) return Failed(FileErrorKind::kOther);
    *length = static_cast<std::int64_t>(disk.inodes_[open->inode].bytes.size());
    return true;
  }

  static bool SetLength(FileHandle file, std::int64_t length) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    if (!Enter(hold, disk, "setLength", std::string())) return false;
    SimulatedDisk::OpenFile* open = Find(disk, file);
    if (open == nullptr || !open->writes || length < 0) return Failed(FileErrorKind::kOther);
    SimulatedDisk::Inode& inode = disk.inodes_[open->inode];
    // Growing pads with zeros and shrinking cuts; either way, the position moves to the new
    // length.
    inode.bytes.resize(static_cast<std::size_t>(length), '\0');
    ++inode.writes;
    open->position = length;
    return true;
  }

  static bool Flush(FileHandle file) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    if (!Enter(hold, disk, "flush", std::string())) return false;
    SimulatedDisk::OpenFile* open = Find(disk, file);
    if (open == nullptr) return Failed(FileErrorKind::kOther);
    SimulatedDisk::Inode& inode = disk.inodes_[open->inode];
    // Only this file's bytes become durable; other files keep their unflushed bytes.
    inode.flushed = inode.bytes;
    // A flush commits the file system's journal too: every change of names so far is on disk.
    disk.names_.erase(disk.names_.begin(), disk.names_.end() - 1);
    return true;
  }

  // Never passes through Enter, so a close is neither paused, counted nor failed, even after a
  // cut. It frees any lock this handle holds before forgetting the handle.
  static void Close(FileHandle file) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    auto lock = std::find_if(disk.locks_.begin(), disk.locks_.end(),
                             [file](const std::pair<const int, FileHandle>& held) { return held.second == file; });
    if (lock != disk.locks_.end()) disk.locks_.erase(lock);
    disk.open_.erase(file);
  }

  static bool CreateDirectory(const char* name) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    std::string path = SimulatedDisk::Plain(name);
    if (!Enter(hold, disk, "createDirectory", path)) return false;
    const SimulatedDisk::Names& names = disk.CurrentNames();
    // Makes one level only. The name must be free as both file and folder, or the call gives
    // kOther, and its parent must exist, or it gives kNotFound.
    if (names.folders.count(path) != 0 || names.files.count(path) != 0) return Failed(FileErrorKind::kOther);
    if (names.folders.count(SimulatedDisk::FolderOf(path)) == 0) return Failed(FileErrorKind::kNotFound);
    disk.ChangeNames([&](SimulatedDisk::Names& changed) { changed.folders.insert(path); });
    return true;
  }

  static bool CopyFile(const char* source, const char* destination) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    std::string from = SimulatedDisk::Plain(source), to = SimulatedDisk::Plain(destination);
    // Pauses and the trace see the destination path.
    if (!Enter(hold, disk, "copyFile", to)) return false;
    const SimulatedDisk::Names& names = disk.CurrentNames();
    auto found = names.files.find(from);
    if (found == names.files.end()) return Failed(FileErrorKind::kNotFound);
    if (names.folders.count(SimulatedDisk::FolderOf(to)) == 0) return Failed(FileErrorKind::kNotFound);
    // The copy is a new inode with the source's bytes and time but nothing flushed, so a cut
    // before a flush can leave it zero-filled or short. An existing destination name is pointed at
    // the new inode.
    int inode = disk.nextInode_++;
    disk.inodes_[inode].bytes = disk.inodes_[found->second].bytes;
    disk.inodes_[inode].modified = disk.inodes_[found->second].modified;
    disk.ChangeNames([&](SimulatedDisk::Names& changed) { changed.files[to] = inode; });
    return true;
  }

  static bool RenameFile(const char* source, const char* destination) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    std::string from = SimulatedDisk::Plain(source), to = SimulatedDisk::Plain(destination);
    if (!Enter(hold, disk, "renameFile", to)) return false;
    const SimulatedDisk::Names& names = disk.CurrentNames();
    auto found = names.files.find(from);
    if (found == names.files.end()) return Failed(FileErrorKind::kNotFound);
    // The destination folder must exist and the destination must not be a folder. An existing file
    // there is replaced in the same journal state in which the old name goes.
    if (names.folders.count(SimulatedDisk::FolderOf(to)) == 0 || names.folders.count(to) != 0) {
      return Failed(FileErrorKind::kNotFound);
    }
    // The inode moves with the name, so its bytes, flush state and identity stay as they were.
    int inode = found->second;
    disk.ChangeNames([&](SimulatedDisk::Names& changed) {
      changed.files.erase(from);
      changed.files[to] = inode;
    });
    return true;
  }

  static bool RemoveFile(const char* name) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    std::string path = SimulatedDisk::Plain(name);
    if (!Enter(hold, disk, "removeFile", path)) return false;
    if (disk.CurrentNames().files.count(path) == 0) return Failed(FileErrorKind::kNotFound);
    // Only the name goes. Handles still open on the inode keep using it, and Restart drops the
    // inode unless the kept names point at it.
    disk.ChangeNames([&](SimulatedDisk::Names& changed) { changed.files.erase(path); });
    return true;
  }

  static bool MakeOrdinary(const char* name) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    std::string path = SimulatedDisk::Plain(name);
    if (!Enter(hold, disk, "makeOrdinary", path)) return false;
    // Changes nothing: it succeeds when the name is a file.
    return disk.CurrentNames().files.count(path) != 0 || Failed(FileErrorKind::kNotFound);
  }

  static bool ListFolder(const char* folder, FolderEntryVisitor each, void* context) {
    std::vector<std::pair<std::string, std::pair<std::int64_t, std::int64_t>>> entries;
    {
      SimulatedDisk& disk = *active;
      Hold hold(disk.mutex_);
      std::string path = SimulatedDisk::Plain(folder);
      if (!Enter(hold, disk, "listFolder", path)) return false;
      if (disk.CurrentNames().folders.count(path) == 0) return Failed(FileErrorKind::kNotFound);
      // Entries are copied under the lock: the name relative to the folder, the length and the
      // modified time.
      for (const auto& file : disk.CurrentNames().files) {
        if (SimulatedDisk::FolderOf(file.first) != path) continue;
        const SimulatedDisk::Inode& inode = disk.inodes_[file.second];
        entries.push_back({file.first.substr(path.size() + 1),
                           {static_cast<std::int64_t>(inode.bytes.size()), inode.modified}});
      }
    }
    // Outside the lock: the visitor may call the seam again.
    for (const auto& entry : entries) each(context, entry.first.c_str(), entry.second.first, entry.second.second);
    return true;
  }

  // Does nothing; only Flush makes bytes durable on this disk.
  static void StartFlush(FileHandle, std::int64_t, std::int64_t) {}

  static FileErrorKind LastError() { return latestFailure; }

  // Every file is on device 1 and is known by its inode number, so a renamed file keeps its
  // identity and a copy gets a new one.
  static bool Identify(const char* name, FileIdentity* identity) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    std::string path = SimulatedDisk::Plain(name);
    if (!Enter(hold, disk, "identify", path)) return false;
    auto found = disk.CurrentNames().files.find(path);
    if (found == disk.CurrentNames().files.end()) return Failed(FileErrorKind::kNotFound);
    *identity = FileIdentity{1, static_cast<std::uint64_t>(found->second)};
    return true;
  }

  static bool Lock(FileHandle file, bool wait) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    if (!Enter(hold, disk, "lock", std::string())) return false;
    SimulatedDisk::OpenFile* open = Find(disk, file);
    if (open == nullptr) return Failed(FileErrorKind::kOther);
    auto held = disk.locks_.find(open->inode);
    // Locks are per inode. Another handle on the same file gets kInUse, while the holder locking
    // again succeeds.
    if (held != disk.locks_.end() && held->second != file) return Failed(FileErrorKind::kInUse);
    disk.locks_[open->inode] = file;
    return true;
  }

  // Releases only a lock this very handle holds; an unknown handle or another handle's lock is
  // left alone.
  static void Unlock(FileHandle file) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    SimulatedDisk::OpenFile* open = Find(disk, file);
    if (open == nullptr) return;
    auto held = disk.locks_.find(open->inode);
    if (held != disk.locks_.end() && held->second == file) disk.locks_.erase(held);
  }

  static bool IsLink(const char*) { return false; }

  // Answers the inode's count of writes rather than a time. Each write, set-length, emptying open
  // and PutFile adds one, so any change shows as a new value.
  static bool LastWrite(FileHandle file, std::int64_t* ticks) {
    SimulatedDisk& disk = *active;
    Hold hold(disk.mutex_);
    if (!Enter(hold, disk, "lastWrite", std::string())) return false;
    SimulatedDisk::OpenFile* open = Find(disk, file);
    if (open == nullptr) return Failed(FileErrorKind::kOther);
    *ticks = disk.inodes_[open->inode].writes;
    return true;
  }
};

SimulatedDisk::SimulatedDisk(std::uint64_t seed) : random_(seed) {
  // The disk starts with one names state that holds only the root folder.
  names_.push_back(Names{{}, {"/"}});
  using R = SimulatedDiskRoutines;
  // The routines must stay in the order of FileSystem's fields, since the table is filled by
  // position.
  table_ = FileSystem{R::Open,       R::Read,         R::Write,         R::Seek,       R::Length,   R::SetLength,
                      R::Flush,      R::Close,        R::CreateDirectory, R::CopyFile, R::RenameFile, R::RemoveFile,
                      R::MakeOrdinary, R::ListFolder, R::StartFlush,    R::LastError,  R::Identify, R::Lock,
                      R::Unlock,     R::IsLink,       R::LastWrite};
  // Saved before taking over, so the destructor can put back both the previous disk and its table.
  previousDisk_ = active;
  active = this;
  previous_ = UseFileSystem(&table_);
}

// Disks nest: the one made last goes first, and the one before it is in force again.
SimulatedDisk::~SimulatedDisk() {
  UseFileSystem(previous_);
  active = previousDisk_;
}

std::string SimulatedDisk::Plain(const std::string& path) {
  std::string plain;
  for (char c : path) {
    // Runs of slashes collapse to one, and a trailing slash goes unless the path is the root:
    // "/a//b/" becomes "/a/b" and "//" becomes "/".
    if (c == '/' && !plain.empty() && plain.back() == '/') continue;
    plain += c;
  }
  if (plain.size() > 1 && plain.back() == '/') plain.pop_back();
  return plain;
}

std::string SimulatedDisk::FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  // "/a/b" gives "/a"; a name at the root, or one with no slash at all, gives "/".
  return slash == 0 || slash == std::string::npos ? std::string("/") : path.substr(0, slash);
}

void SimulatedDisk::ChangeNames(const std::function<void(Names&)>& change) {
  // Each change is a copy of the latest state, pushed as a new one, so the history keeps every
  // state since the last flush for Restart to choose from.
  Names next = names_.back();
  change(next);
  names_.push_back(std::move(next));
}

void SimulatedDisk::MakeFolder(const std::string& path) {
  std::lock_guard<std::mutex> hold(mutex_);
  std::string plain = Plain(path);
  // Adds every ancestor as it goes: "/a/b/c" inserts "/a", "/a/b" and "/a/b/c". It edits the
  // latest state and then drops the older ones, which also makes every pending change of names
  // durable.
  for (std::size_t at = plain.find('/', 1); ; at = plain.find('/', at + 1)) {
    names_.back().folders.insert(at == std::string::npos ? plain : plain.substr(0, at));
    if (at == std::string::npos) break;
  }
  names_.erase(names_.begin(), names_.end() - 1);
}

void SimulatedDisk::PutFile(const std::string& path, const std::string& bytes) {
  std::lock_guard<std::mutex> hold(mutex_);
  std::string plain = Plain(path);
  auto found = names_.back().files.find(plain);
  // An existing name keeps its inode, so handles already open on it see the new bytes.
  int inode = found != names_.back().files.end() ? found->second : nextInode_++;
  names_.back().files[plain] = inode;
  Inode& written = inodes_[inode];
  // Setting flushed as well makes the content survive any cut.
  written.bytes = written.flushed = bytes;
  written.modified = clockSeconds;
  ++written.writes;
  names_.erase(names_.begin(), names_.end() - 1);
}

std::string SimulatedDisk::FileBytes(const std::string& path) const {
  std::lock_guard<std::mutex> hold(mutex_);
  auto found = CurrentNames().files.find(Plain(path));
  // Answers the bytes a process reads now, not the flushed ones.
  return found == CurrentNames().files.end() ? std::string("<missing>") : inodes_.at(found->second).bytes;
}

bool SimulatedDisk::Exists(const std::string& path) const { return FileBytes(path) != "<missing>"; }

std::vector<std::string> SimulatedDisk::FilesIn(const std::string& folder) const {
  std::lock_guard<std::mutex> hold(mutex_);
  std::vector<std::string> files;
  std::string plain = Plain(folder);
  for (const auto& file : CurrentNames().files) {
    if (FolderOf(file.first) == plain) files.push_back(file.first);
  }
  return files;
}

void SimulatedDisk::Arm(Fault fault, int at) {
  std::lock_guard<std::mutex> hold(mutex_);
  fault_ = fault;
  armedAt_ = at;
  // Counting starts again from zero and any cut is cleared, so a test can arm a new fault after a
  // cut without a Restart.
  calls_ = 0;
  cut_ = false;
}

void SimulatedDisk::Disarm() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Leaves the count and any cut as they are; calls simply stop being counted.
  fault_ = Fault::kNone;
}

int SimulatedDisk::CallsCounted() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return calls_;
}

void SimulatedDisk::SetCounting(bool counting) {
  std::lock_guard<std::mutex> hold(mutex_);
  counting_ = counting;
}

bool SimulatedDisk::PowerWasCut() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return cut_;
}

void SimulatedDisk::Restart() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Any state of the names since the last flush may be the one the disk holds.
  std::uniform_int_distribution<std::size_t> pickNames(0, names_.size() - 1);
  // Picking index i keeps the first i changes since the last flush. With three states, the kept
  // state has none, one or both of the two later changes.
  Names kept = names_[pickNames(random_)];
  // Only inodes that some kept name points at survive; files removed in, or not yet named by, the
  // kept state are gone.
  std::map<int, Inode> survivors;
  for (const auto& file : kept.files) {
    if (survivors.count(file.second) != 0) continue;
    const Inode& inode = inodes_[file.second];
    Inode left = inode;
    // The length is the flushed or the latest one; each sector written since the flush is
    // there or not, on its own. A sector never written reads as zeros.
    std::size_t length = (random_() & 1) != 0 ? inode.bytes.size() : inode.flushed.size();
    std::string bytes = inode.flushed;
    bytes.resize(length, '\0');
    for (std::size_t sector = 0; sector < length; sector += kSectorSize) {
      std::size_t end = std::min(length, sector + kSectorSize);
      bool changed = false;
      for (std::size_t at = sector; at < end && !changed; ++at) {
        char now = at < inode.bytes.size() ? inode.bytes[at] : '\0';
        char before = at < inode.flushed.size() ? inode.flushed[at] : '\0';
        changed = now != before;
      }
      // Sectors whose current and flushed bytes agree need no coin flip.
      if (!changed || (random_() & 1) == 0) continue;
      for (std::size_t at = sector; at < end; ++at) bytes[at] = at < inode.bytes.size() ? inode.bytes[at] : '\0';
    }
    // The rebuilt bytes become the flushed ones too, so nothing is pending after the restart.
    left.bytes = left.flushed = bytes;
    survivors[file.second] = left;
  }
  inodes_ = std::move(survivors);
  names_.assign(1, kept);
  // Open handles and locks go with the machine, and the fault is disarmed; the call count, the
  // pauses and nextInode_ carry on.
  open_.clear();
  locks_.clear();
  fault_ = Fault::kNone;
  cut_ = false;
}

int SimulatedDisk::PauseAt(PausePoint when) {
  std::lock_guard<std::mutex> hold(mutex_);
  pauses_.push_back(Pause{std::move(when)});
  // Answers the pause's index in pauses_, the number that Resume and WaitUntilPausedOr take.
  return static_cast<int>(pauses_.size()) - 1;
}

bool SimulatedDisk::WaitUntilPausedOr(int pause, const std::function<bool()>& done, int milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  std::unique_lock<std::mutex> hold(mutex_);
  // Wakes every 5 ms or on each pause change. The done function runs with the lock released,
  // because it may call the seam, and it is asked once more before the deadline is checked.
  for (;;) {
    if (pause >= 0 && pauses_[static_cast<std::size_t>(pause)].reached) return true;
    hold.unlock();
    bool finished = done();
    hold.lock();
    if (finished) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    pauseChanged_.wait_for(hold, std::chrono::milliseconds(5));
  }
}

void SimulatedDisk::Resume(int pause) {
  std::lock_guard<std::mutex> hold(mutex_);
  pauses_[static_cast<std::size_t>(pause)].resumed = true;
  // Marking the pause as reached too means that a pause resumed before any call met it will never
  // stop one.
  pauses_[static_cast<std::size_t>(pause)].reached = true;
  pauseChanged_.notify_all();
}

void SimulatedDisk::ResumeAll() {
  std::lock_guard<std::mutex> hold(mutex_);
  // Every pause counts as reached, so Enter skips them all from now on.
  for (Pause& pause : pauses_) pause.reached = pause.resumed = true;
  pauseChanged_.notify_all();
}

// Pre-increment: the first read answers the start value plus one.
std::int64_t SimulatedDisk::Clock() { return ++clockSeconds; }
