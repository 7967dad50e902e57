// The journal of an edit: its text, its lock, and the roll-back of an edit left unfinished.
#include "editor/journal.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "commands/file_commands.h"
#include "commands/file_registry.h"
#include "commands/file_system.h"
#include "editor/backup_folder.h"
#include "editor/content_hash.h"
#include "editor/history.h"
#include "editor/system_file.h"

namespace {

const FileSystem& System() { return CurrentFileSystem(); }

constexpr char kJournalHeading[] = "jichuan-save journal 1";
// A journal fills whole sectors and is rewritten in place, never cut: then its flush writes
// data only, with no change of length or folder for the file system to commit first.
constexpr std::size_t kJournalBlock = 512;

// A run of a file's bytes.
struct ByteRun {
  std::int64_t from;
  std::int64_t count;
};

struct Journal {
  std::string savePath;
  // The save's identity when the edit began, where the system tells it.
  bool identified = false;
  FileIdentity identity{};
  std::int64_t length = -1;
  std::string saveHash;
  std::string backupHash;
  std::string edit;
  std::vector<ResultPart> result;
  std::string resultHash;
  // What the edit never changes, when it says: the lengths the file passes through, and
  // the runs that keep their bytes where they are. -1 and none: anything may change.
  std::int64_t shortest = -1;
  std::int64_t longest = -1;
  std::vector<ByteRun> untouched;
};

std::string JournalPath(const std::string& folder, const std::string& name) {
  return WorkFolder(folder) + name + kJournalSuffix;
}

std::string HexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 0xF];
  }
  return text;
}

bool BytesOfHex(const std::string& text, std::string* bytes) {
  if (text.size() % 2 != 0) return false;
  for (std::size_t at = 0; at < text.size(); at += 2) {
    char pair[3] = {text[at], text[at + 1], '\0'};
    char* end = nullptr;
    long value = std::strtol(pair, &end, 16);
    if (end != pair + 2) return false;
    *bytes += static_cast<char>(value);
  }
  return true;
}

// Two numbers parted by one space, and nothing else.
bool ParseNumberPair(const std::string& value, std::uint64_t* first, std::uint64_t* second) {
  const char* text = value.c_str();
  char* end = nullptr;
  if (*text < '0' || *text > '9') return false;
  *first = std::strtoull(text, &end, 10);
  if (*end != ' ' || end[1] < '0' || end[1] > '9') return false;
  text = end + 1;
  *second = std::strtoull(text, &end, 10);
  return *end == '\0';
}

template <typename Number>
std::string NumberPair(Number first, Number second) {
  return std::to_string(first) + " " + std::to_string(second);
}

std::string JournalText(const Journal& journal) {
  std::string text = std::string(kJournalHeading) + "\n";
  // In hexadecimal: a folder's name may hold a line break or any other byte.
  text += "path-hex=" + HexOf(journal.savePath) + "\n";
  if (journal.identified) text += "identity=" + NumberPair(journal.identity.volume, journal.identity.index) + "\n";
  text += "length=" + std::to_string(journal.length) + "\n";
  text += "save=" + journal.saveHash + "\n";
  text += "backup=" + journal.backupHash + "\n";
  text += "edit=" + journal.edit + "\n";
  for (const ResultPart& part : journal.result) {
    if (part.fromBackup) {
      text += "keep=" + std::to_string(part.from) + " " + std::to_string(part.count) + "\n";
    } else {
      text += "put=" + HexOf(part.bytes) + "\n";
    }
  }
  if (!journal.resultHash.empty()) text += "result=" + journal.resultHash + "\n";
  if (journal.shortest >= 0) {
    text += "lengths=" + NumberPair(journal.shortest, journal.longest) + "\n";
  }
  for (const ByteRun& run : journal.untouched) {
    text += "untouched=" + NumberPair(run.from, run.count) + "\n";
  }
  // A journal rewritten in place and cut off by a crash may show new lines over old ones.
  ContentHash sum;
  sum.Add(text.data(), text.size());
  return text + "sum=" + sum.Hex() + "\nend\n";
}

// False for a journal cut short: it was never whole on disk, so its edit never began.
// Also false for a journal cleared after its edit, and for one whose sum does not match:
// without a sum, nothing may follow its end.
bool ParseJournal(const std::string& text, Journal* journal) {
  std::size_t at = 0;
  bool ended = false;
  bool headed = false;
  bool summed = false;
  while (at < text.size()) {
    std::size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) return false;
    std::string line = text.substr(at, lineEnd - at);
    std::size_t lineStart = at;
    at = lineEnd + 1;
    if (headed && line.compare(0, 4, "sum=") == 0) {
      ContentHash sum;
      sum.Add(text.data(), lineStart);
      if (line.substr(4) != sum.Hex()) return false;
      summed = true;
      continue;
    }
    if (!headed) {
      if (line != kJournalHeading) return false;
      headed = true;
      continue;
    }
    if (line == "end") {
      ended = true;
      break;
    }
    std::size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    std::string key = line.substr(0, equals), value = line.substr(equals + 1);
    std::uint64_t first = 0, second = 0;
    if (key == "path") {
      // As journals held it before the hexadecimal form.
      journal->savePath = value;
    } else if (key == "path-hex") {
      journal->savePath.clear();
      if (!BytesOfHex(value, &journal->savePath)) return false;
    } else if (key == "identity") {
      if (!ParseNumberPair(value, &first, &second)) return false;
      journal->identified = true;
      journal->identity = FileIdentity{first, second};
    } else if (key == "lengths") {
      if (!ParseNumberPair(value, &first, &second) || first > second || second > INT64_MAX) return false;
      journal->shortest = static_cast<std::int64_t>(first);
      journal->longest = static_cast<std::int64_t>(second);
    } else if (key == "untouched") {
      if (!ParseNumberPair(value, &first, &second) || first > INT64_MAX || second > INT64_MAX - first) return false;
      journal->untouched.push_back(ByteRun{static_cast<std::int64_t>(first), static_cast<std::int64_t>(second)});
    } else if (key == "length") {
      journal->length = std::strtoll(value.c_str(), nullptr, 10);
    } else if (key == "save") {
      journal->saveHash = value;
    } else if (key == "backup") {
      journal->backupHash = value;
    } else if (key == "edit") {
      journal->edit = value;
    } else if (key == "keep") {
      char* end = nullptr;
      long long from = std::strtoll(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != ' ') return false;
      const char* second = end + 1;
      long long count = std::strtoll(second, &end, 10);
      if (end == second || *end != '\0' || from < 0 || count < 0) return false;
      journal->result.push_back(ResultPart{true, from, count, std::string()});
    } else if (key == "put") {
      ResultPart part{false, 0, 0, std::string()};
      if (!BytesOfHex(value, &part.bytes)) return false;
      part.count = static_cast<std::int64_t>(part.bytes.size());
      journal->result.push_back(part);
    } else if (key == "result") {
      journal->resultHash = value;
    }
  }
  if (!summed && at != text.size()) return false;
  return ended && !journal->saveHash.empty() && !journal->backupHash.empty();
}

std::string ReadSmallFile(const std::string& path, bool* exists) {
  SystemFile file(path, kOpenPlainToRead);
  *exists = file.IsOpen();
  std::string text;
  if (!file.IsOpen()) return text;
  char buffer[4096];
  for (;;) {
    std::size_t got = 0;
    if (!System().read(file.Handle(), buffer, sizeof buffer, &got) || got == 0) break;
    text.append(buffer, got);
    if (text.size() > (std::size_t{1} << 20)) break;  // no journal is this long
  }
  return text;
}

// The journal of an edit under way, when the file holds one.
bool ReadActiveJournal(const std::string& path, Journal* journal) {
  bool exists = false;
  std::string text = ReadSmallFile(path, &exists);
  return exists && ParseJournal(text, journal);
}

// Writes the text over the journal file from its start, padded to its length or to whole
// blocks; a file that is not there, or is no plain file, is replaced by a new one.
bool RewriteJournal(const std::string& path, const std::string& text, bool flush) {
  SystemFile existing(path, kOpenPlainToReadWrite);
  SystemFile file = existing.IsOpen() ? std::move(existing) : SystemFile::New(path);
  if (!file.IsOpen()) return false;
  std::int64_t length = 0;
  if (!System().length(file.Handle(), &length)) return false;
  std::size_t padded = (text.size() + kJournalBlock - 1) / kJournalBlock * kJournalBlock;
  if (length > static_cast<std::int64_t>(padded)) padded = static_cast<std::size_t>(length);
  std::string bytes = text;
  bytes.resize(padded, ' ');
  bool written = System().seek(file.Handle(), 0, kSeekFromStart, nullptr) &&
                 System().write(file.Handle(), bytes.data(), bytes.size());
  return flush ? file.FlushAndClose() && written : written;
}

// The edit is over: the journal is blanked where it lies, for the next edit to reuse.
void ClearJournal(const std::string& path) {
  if (!RewriteJournal(path, std::string(), false)) System().removeFile(path.c_str());
}

// The hash of the backup's bytes put together as the edit's result describes.
// Feeds count bytes of the open file from `from` on to the hash; false when they cannot all be read.
bool HashRun(FileHandle file, std::int64_t from, std::int64_t count, std::vector<std::uint8_t>& buffer,
             ContentHash& hash) {
  if (!System().seek(file, from, kSeekFromStart, nullptr)) return false;
  for (std::int64_t left = count; left > 0;) {
    std::size_t wanted = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
    std::size_t got = 0;
    if (!System().read(file, buffer.data(), wanted, &got) || got != wanted) return false;
    hash.Add(buffer.data(), got);
    left -= static_cast<std::int64_t>(got);
  }
  return true;
}

std::string HashOfResult(const std::string& backupPath, const std::vector<ResultPart>& result) {
  SystemFile backup(backupPath, kOpenPlainToRead);
  if (!backup.IsOpen()) return std::string();
  ContentHash hash;
  std::vector<std::uint8_t> buffer(kCopyBlockSize);
  for (const ResultPart& part : result) {
    if (!part.fromBackup) {
      hash.Add(part.bytes.data(), part.bytes.size());
    } else if (!HashRun(backup.Handle(), part.from, part.count, buffer, hash)) {
      return std::string();
    }
  }
  return hash.Hex();
}

// The save holds the bytes from before the edit, or those of the whole edit.
bool IsOriginalOrComplete(const Journal& journal, const std::string& saveHash, const std::string& backupPath) {
  if (saveHash == journal.saveHash) return true;
  if (!journal.resultHash.empty() && saveHash == journal.resultHash) return true;
  return !journal.result.empty() && saveHash == HashOfResult(backupPath, journal.result);
}

// The hash of the runs' bytes of the file, one after another; empty when one cannot be read.
std::string HashOfRuns(const std::string& path, int mode, const std::vector<ByteRun>& runs) {
  SystemFile file(path, mode);
  if (!file.IsOpen()) return std::string();
  ContentHash hash;
  std::vector<std::uint8_t> buffer(kCopyBlockSize);
  for (const ByteRun& run : runs) {
    if (!HashRun(file.Handle(), run.from, run.count, buffer, hash)) return std::string();
  }
  return hash.Hex();
}

// The runs the edit keeps in place and the lengths it passes through, from its result: a
// store writes only its fields; an add writes nothing before the anchor and grows or
// shrinks the file once. A restore, with no result, may change anything.
void DescribeUntouched(const std::vector<ResultPart>& result, std::int64_t length, Journal* journal) {
  if (result.empty()) return;
  std::int64_t at = 0;
  for (const ResultPart& part : result) {
    bool inPlace = part.fromBackup && part.from == at && part.count > 0;
    if (inPlace) journal->untouched.push_back(ByteRun{part.from, part.count});
    at += part.count;
  }
  journal->shortest = std::min(length, at);
  journal->longest = std::max(length, at);
}

// Whether the bytes found are a state the journal's edit can leave. kCannot: a length it
// never passes through, or a run it never touches that differs from the verified backup.
// kUnknown: a journal that says nothing of the kind, a backup that does not verify, or a
// file that cannot be read tells nothing. kCould: the lengths and the untouched runs agree.
enum class LeftBy { kCannot, kUnknown, kCould };
LeftBy WhetherLeftBy(const Journal& journal, const std::string& path, std::int64_t length,
                     const std::string& backupPath) {
  if (journal.shortest >= 0 && (length < journal.shortest || length > journal.longest)) return LeftBy::kCannot;
  if (journal.untouched.empty() || HashOfFile(backupPath, kOpenPlainToRead) != journal.backupHash) return LeftBy::kUnknown;
  std::string found = HashOfRuns(path, kOpenToRead, journal.untouched);
  std::string before = HashOfRuns(backupPath, kOpenPlainToRead, journal.untouched);
  if (found.empty() || before.empty()) return LeftBy::kUnknown;
  return found == before ? LeftBy::kCould : LeftBy::kCannot;
}

bool IdentityOf(const std::string& path, FileIdentity* identity) {
  const FileSystem& system = System();
  return system.identify != nullptr && system.identify(path.c_str(), identity);
}

bool SameIdentity(const FileIdentity& first, const FileIdentity& second) {
  return first.volume == second.volume && first.index == second.index;
}

// The save as the journal check knows it, however it was named.
struct SaveIdentity {
  std::string fullPath;
  bool identified = false;
  FileIdentity identity{};
};

SaveIdentity IdentifySave(const char* path) {
  SaveIdentity save;
  save.fullPath = FullPathOf(path);
  save.identified = IdentityOf(path, &save.identity);
  return save;
}

// How a journal is of this save: by its full path, or by its identity (a link, a hard link,
// a `..` after a linked folder name the file differently) while the journal's own path still
// names the file. When that path names no file any more (renamed, moved away), the identity
// alone may be a number the system gave again to a new file: only bytes the edit can have
// left make it the save.
enum class JournalMatch { kNone, kThisSave, kIdentityAlone };
JournalMatch MatchOf(const Journal& journal, const SaveIdentity& save) {
  if (!save.fullPath.empty() && SameFullPath(journal.savePath, save.fullPath)) return JournalMatch::kThisSave;
  if (!journal.identified || !save.identified || !SameIdentity(journal.identity, save.identity)) {
    return JournalMatch::kNone;
  }
  FileIdentity named{};
  if (IdentityOf(journal.savePath, &named)) {
    return SameIdentity(named, save.identity) ? JournalMatch::kThisSave : JournalMatch::kNone;
  }
  return LastFileError() == FileErrorKind::kNotFound ? JournalMatch::kIdentityAlone : JournalMatch::kNone;
}

// Puts the backup's bytes into the open save once the backup matches the journal.
enum class PutBack { kDone, kBackupIncomplete, kWriteFailed };
PutBack PutBackFromBackup(const std::string& backupPath, const std::string& backupHash, FileHandle save) {
  if (HashOfFile(backupPath, kOpenPlainToRead) != backupHash) return PutBack::kBackupIncomplete;
  std::string copied = CopyInto(backupPath, save);
  return copied == backupHash && HashOfOpenFile(save) == backupHash ? PutBack::kDone : PutBack::kWriteFailed;
}

// The lock that one edit of a save holds from its journal's writing to its blanking, on
// the journal file itself: the roll-back check takes it too, so that no run takes another's
// edit under way for an interrupted one. The system drops it with a killed process.
SystemFile OpenJournal(const std::string& journalPath, bool create) {
  SystemFile file(journalPath, kOpenPlainToReadWrite);
  if (file.IsOpen() || !create) return file;
  // Made without removing what is there: a journal another run made and locked meanwhile stays.
  SystemFile made(journalPath, kOpenNewToWrite);
  if (made.IsOpen()) return made;
  SystemFile again(journalPath, kOpenPlainToReadWrite);
  // What is there is no plain file (a link, a pipe): it goes.
  return again.IsOpen() ? std::move(again) : SystemFile::New(journalPath);
}

// The locked handle; none when the file is missing (and not to be made), when another
// holds the lock (kInUse) or when it cannot be had.
FileHandle LockJournal(const std::string& journalPath, bool create) {
  SystemFile file = OpenJournal(journalPath, create);
  if (!file.IsOpen()) return kNoFileHandle;
  const FileSystem& system = System();
  if (system.lock != nullptr && !system.lock(file.Handle(), false)) return kNoFileHandle;
  return file.Release();
}

void UnlockJournal(FileHandle lock) {
  if (lock == kNoFileHandle) return;
  if (System().unlock != nullptr) System().unlock(lock);
  System().close(lock);
}

// The roll-back check's hold of the lock, for as long as it runs: made when missing, so that
// no run's first edit of a save can begin while the check looks. Where the backup folder's
// working folder is not there yet, no journal is either, and nothing is held.
class JournalCheckLock {
 public:
  JournalCheckLock(const std::string& journalPath, bool heldByCaller)
      : handle_(heldByCaller ? kNoFileHandle : LockJournal(journalPath, true)), heldByCaller_(heldByCaller) {}
  ~JournalCheckLock() { UnlockJournal(handle_); }
  JournalCheckLock(const JournalCheckLock&) = delete;
  JournalCheckLock& operator=(const JournalCheckLock&) = delete;
  // Another run holds it: its journal and working files are its own.
  bool HeldByAnother() const { return !heldByCaller_ && handle_ == kNoFileHandle && LastFileError() == FileErrorKind::kInUse; }

 private:
  FileHandle handle_;
  bool heldByCaller_;
};

std::string JournalPathOf(const SaveEditor& editor, const char* path) {
  SaveKeys keys;
  return KeysOf(editor, path, &keys) ? JournalPath(keys.folder, keys.name) : std::string();
}

// The editor holds the lock of that journal now.
bool HoldsLockOf(const SaveEditor& editor, const std::string& journalPath) {
  return editor.editLock != kNoFileHandle && JournalPathOf(editor, editor.savePath.c_str()) == journalPath;
}

// Nothing is thrown away: the bytes found (hashing to `hash`) go into the history first,
// whole under a working name and then renamed, as those of the edit `owner` named. False
// when they cannot be kept: then the save is not to be touched.
bool KeepFoundBytes(const SaveKeys& keys, FileHandle found, const std::string& hash, const std::string& owner,
                    std::int64_t now) {
  std::string keeping = WorkFolder(keys.folder) + keys.name + kKeepingSuffix;
  bool kept = false;
  {
    PrepareWorkFolder(keys.folder);
    SystemFile copy = SystemFile::New(keeping);
    if (copy.IsOpen() && System().seek(found, 0, kSeekFromStart, nullptr)) {
      CopyOutcome copied = StreamFile(found, copy.Handle());
      kept = copy.FlushAndClose() && copied.done && copied.hash == hash;
    }
  }
  if (!kept) {
    System().removeFile(keeping.c_str());
    return false;
  }
  return KeepUnfinishedBytes(keys.folder, keys.name, owner, keeping, now);
}

}  // namespace

EditLock TakeEditLock(SaveEditor& editor) {
  if (editor.editLock != kNoFileHandle) return EditLock::kHeld;
  SaveKeys keys;
  if (!KeysOf(editor, editor.savePath.c_str(), &keys) || !PrepareWorkFolder(keys.folder)) return EditLock::kNone;
  editor.editLock = LockJournal(JournalPath(keys.folder, keys.name), true);
  if (editor.editLock != kNoFileHandle) return EditLock::kHeld;
  return LastFileError() == FileErrorKind::kInUse ? EditLock::kBusy : EditLock::kNone;
}

void ReleaseEditLock(SaveEditor& editor) {
  UnlockJournal(static_cast<FileHandle>(editor.editLock));
  editor.editLock = kNoFileHandle;
}

EditGuard BeginEdit(SaveEditor& editor, const char* edit, const std::vector<ResultPart>& result,
                    const std::string& resultHash) {
  if (!editor.safeguards.journal || editor.backupHash.empty()) return EditGuard::kUnguarded;
  // The journal describes the save as the backup holds it: a save of another length is not
  // the backup's, and is not edited with a journal that would put the wrong bytes back.
  std::int64_t length = FileLength(editor.saveFile);
  if (length < 0 || length != editor.backupLength) return EditGuard::kRefused;
  SaveKeys keys;
  if (!KeysOf(editor, editor.savePath.c_str(), &keys)) return EditGuard::kUnguarded;
  Journal journal;
  // Absolute, so that a journal is never taken for that of another save of the same
  // backup name, and the save is known however it is spelled next time.
  journal.savePath = FullPathOf(editor.savePath.c_str());
  if (journal.savePath.empty()) return EditGuard::kRefused;
  // And by identity: the next open may name the same file by another name.
  journal.identified = IdentityOf(editor.savePath, &journal.identity);
  journal.length = editor.backupLength;
  // The save's bytes are those the backup was written from at the open: hashing the whole
  // save again before every edit would cost a read of it each time.
  journal.saveHash = editor.backupHash;
  journal.backupHash = editor.backupHash;
  journal.edit = edit;
  journal.result = result;
  journal.resultHash = resultHash;
  DescribeUntouched(result, editor.backupLength, &journal);
  std::string text = JournalText(journal);
  std::string path = JournalPath(keys.folder, keys.name);
  // Held before the journal is written: another run's check never sees it half done. A
  // lock another run holds refuses the edit, which then changes nothing.
  if (TakeEditLock(editor) != EditLock::kHeld) return EditGuard::kRefused;
  if (RewriteJournal(path, text, true)) return EditGuard::kJournalled;
  // Half written, it may still read as whole: it goes (Windows removes no file held open).
  ReleaseEditLock(editor);
  System().removeFile(path.c_str());
  return EditGuard::kRefused;
}

void FinishEdit(SaveEditor& editor) {
  SaveKeys keys;
  if (KeysOf(editor, editor.savePath.c_str(), &keys)) ClearJournal(JournalPath(keys.folder, keys.name));
  ReleaseEditLock(editor);
}

bool FlushBlankedJournal(const SaveEditor& editor) {
  SaveKeys keys;
  if (!KeysOf(editor, editor.savePath.c_str(), &keys)) return true;
  // One that cannot be opened is none this editor blanked.
  SystemFile journal(JournalPath(keys.folder, keys.name), kOpenPlainToReadWrite);
  return !journal.IsOpen() || journal.FlushAndClose();
}

bool PutBackAfterFailedEdit(SaveEditor& editor) {
  SaveKeys keys;
  FileHandle save = RegisteredFileHandle(editor.saveFile);
  Journal journal;
  bool original = false;
  if (save != kNoFileHandle && !editor.backupHash.empty() && KeysOf(editor, editor.savePath.c_str(), &keys)) {
    std::string journalPath = JournalPath(keys.folder, keys.name);
    if (ReadActiveJournal(journalPath, &journal)) {
      std::string found = HashOfOpenFile(save);
      // Bytes that are not the backup's (another program's among them) go into the history
      // before the backup's replace them, as at the next open's roll-back.
      original = found == editor.backupHash ||
                 (!found.empty() && KeepFoundBytes(keys, save, found, journal.savePath, editor.clock()) &&
                  PutBackFromBackup(editor.backupPath, editor.backupHash, save) == PutBack::kDone);
      if (original) ClearJournal(journalPath);
    }
  }
  // A journal that stays is the next open's to roll back.
  ReleaseEditLock(editor);
  return original;
}

namespace {

// The names of the other journals of the working folder (the backup names of their saves).
std::vector<std::string> OtherJournalNames(const std::string& folder, const std::string& name) {
  struct Listing {
    std::string own;
    std::vector<std::string> names;
  } listing{name + kJournalSuffix, {}};
  std::string work = WorkFolder(folder);
  System().listFolder(
      work.substr(0, work.size() - 1).c_str(),
      [](void* context, const char* entry, std::int64_t, std::int64_t) {
        auto* found = static_cast<Listing*>(context);
        std::string text = entry;
        std::size_t suffix = sizeof kJournalSuffix - 1;
        if (text.size() > suffix && text.compare(text.size() - suffix, suffix, kJournalSuffix) == 0 && text != found->own) {
          found->names.push_back(text.substr(0, text.size() - suffix));
        }
      },
      &listing);
  return listing.names;
}

// Rolls back the edit of the journal, found to be the save's, that its caller holds the lock of.
// Answers kOtherSave when a match by identity alone is not borne out by the bytes.
InterruptedEdit RollBackJournalledEdit(const SaveEditor& editor, const char* path, const SaveKeys& keys,
                                       const std::string& journalPath, const Journal& journal, JournalMatch match,
                                       bool* staleJournalDropped) {
  std::string backupPath = keys.folder + keys.name;
  std::int64_t length = -1;
  std::string saveHash;
  {
    SystemFile save(path, kOpenToRead);
    // A save removed since has nothing to roll back: its journal goes, its copies stay.
    if (!save.IsOpen() && LastFileError() == FileErrorKind::kNotFound) {
      ClearJournal(journalPath);
      return InterruptedEdit::kNone;
    }
    CopyOutcome read = save.IsOpen() ? StreamFile(save.Handle(), kNoFileHandle) : CopyOutcome{false, 0, std::string()};
    if (read.done) saveHash = read.hash;
    length = read.length;
  }
  if (saveHash.empty()) return InterruptedEdit::kRestoreFailed;  // cannot be read now: ask again next time
  if (IsOriginalOrComplete(journal, saveHash, backupPath)) {
    ClearJournal(journalPath);
    return InterruptedEdit::kNone;
  }
  LeftBy left = WhetherLeftBy(journal, path, length, backupPath);
  if (match == JournalMatch::kIdentityAlone && left != LeftBy::kCould) return InterruptedEdit::kOtherSave;
  // A newer save put in its place: the stale journal goes, and the open backs the save up as usual.
  if (left == LeftBy::kCannot) {
    ClearJournal(journalPath);
    if (staleJournalDropped != nullptr) *staleJournalDropped = true;
    return InterruptedEdit::kNone;
  }
  bool kept = false;
  {
    SystemFile found(path, kOpenToRead);
    kept = found.IsOpen() && KeepFoundBytes(keys, found.Handle(), saveHash, journal.savePath, editor.clock());
  }
  if (!kept) return InterruptedEdit::kRestoreFailed;
  PutBack putBack = PutBack::kWriteFailed;
  {
    SystemFile save(path, kOpenToReadWrite);
    if (save.IsOpen()) putBack = PutBackFromBackup(backupPath, journal.backupHash, save.Handle());
  }
  switch (putBack) {
    case PutBack::kDone:
      ClearJournal(journalPath);
      return InterruptedEdit::kRolledBack;
    case PutBack::kBackupIncomplete:
      ClearJournal(journalPath);
      return InterruptedEdit::kBackupIncomplete;
    case PutBack::kWriteFailed:
      break;
  }
  return InterruptedEdit::kRestoreFailed;
}

}  // namespace

InterruptedEdit RollBackInterruptedEdit(const SaveEditor& editor, const char* path, JournalOwner* owner,
                                        bool* staleJournalDropped) {
  SaveKeys keys;
  if (path == nullptr || !KeysOf(editor, path, &keys)) return InterruptedEdit::kNone;
  // Nothing is read or written through a link there: the open's backup fails and says so.
  if (!LinkAmongOwnFolders(keys.folder).empty()) return InterruptedEdit::kNone;
  SaveIdentity save = IdentifySave(path);
  {
    std::string journalPath = JournalPath(keys.folder, keys.name);
    JournalCheckLock lock(journalPath, HoldsLockOf(editor, journalPath));
    if (lock.HeldByAnother()) return InterruptedEdit::kBusy;
    RemoveStaleWorkingFiles(keys.folder, keys.name);
    Journal journal;
    // None, cleared after its edit, or cut short before its edit began: nothing to roll back
    // under this name.
    if (ReadActiveJournal(journalPath, &journal)) {
      JournalMatch match = MatchOf(journal, save);
      InterruptedEdit found = match == JournalMatch::kNone
                                  ? InterruptedEdit::kOtherSave
                                  : RollBackJournalledEdit(editor, path, keys, journalPath, journal, match,
                                                           staleJournalDropped);
      if (found == InterruptedEdit::kOtherSave && owner != nullptr) {
        *owner = JournalOwner{journalPath, journal.savePath};
      }
      return found;
    }
  }
  // The edit may have been made under another name of the same file.
  for (const std::string& name : OtherJournalNames(keys.folder, keys.name)) {
    std::string journalPath = JournalPath(keys.folder, name);
    Journal journal;
    if (!ReadActiveJournal(journalPath, &journal) || MatchOf(journal, save) == JournalMatch::kNone) continue;
    JournalCheckLock lock(journalPath, false);
    if (lock.HeldByAnother()) return InterruptedEdit::kBusy;
    // Read again under the lock: the edit may have ended meanwhile.
    Journal held;
    if (!ReadActiveJournal(journalPath, &held)) continue;
    JournalMatch match = MatchOf(held, save);
    if (match == JournalMatch::kNone) continue;
    InterruptedEdit found = RollBackJournalledEdit(editor, path, SaveKeys{keys.folder, name}, journalPath, held,
                                                   match, staleJournalDropped);
    if (found != InterruptedEdit::kOtherSave) return found;
  }
  return InterruptedEdit::kNone;
}

bool OpenStopsAt(InterruptedEdit found, OtherSavesJournal otherSave) {
  switch (found) {
    case InterruptedEdit::kBackupIncomplete:
    case InterruptedEdit::kRestoreFailed:
    case InterruptedEdit::kBusy:
      return true;
    case InterruptedEdit::kOtherSave:
      return otherSave == OtherSavesJournal::kStop;
    case InterruptedEdit::kNone:
    case InterruptedEdit::kRolledBack:
      break;
  }
  return false;
}
