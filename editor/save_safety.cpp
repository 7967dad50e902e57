// The backup from the open file, the history of copies, and the journal of an edit.
#include "editor/save_safety.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>
#include <utility>
#include <vector>

#include "commands/file_registry.h"
#include "commands/file_commands.h"
#include "commands/file_system.h"
#include "editor/content_hash.h"

namespace {

constexpr std::size_t kCopyBlockSize = std::size_t{1} << 20;
// Copies in the history per save; the first ever made of it is kept beyond this.
constexpr std::size_t kHistoryLimit = 20;
// The working files live in a folder of their own, so that no backup name can be one.
// Their suffixes end differently, so that no two saves' working files share a name.
constexpr char kPartialSuffix[] = ".partial";
constexpr char kJournalSuffix[] = ".journal";
constexpr char kRestoringSuffix[] = ".restoring";
constexpr char kKeepingSuffix[] = ".keeping";
constexpr char kFirstSuffix[] = ".first";
constexpr char kInterruptedSuffix[] = ".interrupted";
constexpr char kJournalHeading[] = "jichuan-save journal 1";
#ifdef _WIN32
constexpr char kFolderSeparatorText[] = "\\";
#else
constexpr char kFolderSeparatorText[] = "/";
#endif
// Open modes of the seam: files of the backup folder are read only when they are plain
// files reached without a link, and written only as new files.
constexpr int kReadPlain = 8;
constexpr int kWriteNew = 7;
constexpr int kRewritePlain = 9;
// A journal fills whole sectors and is rewritten in place, never cut: then its flush writes
// data only, with no change of length or folder for the file system to commit first.
constexpr std::size_t kJournalBlock = 512;

const FileSystem& System() { return CurrentFileSystem(); }

// A handle of the seam, closed when it goes.
class SystemFile {
 public:
  SystemFile(const std::string& path, int mode) : handle_(System().open(path.c_str(), mode, 1)) {}
  // A new file under `path`: a stale one, or a link there, goes first.
  static SystemFile New(const std::string& path) {
    System().removeFile(path.c_str());
    return SystemFile(path, kWriteNew);
  }
  SystemFile(SystemFile&& other) noexcept : handle_(other.handle_) { other.handle_ = kNoFileHandle; }
  ~SystemFile() {
    if (handle_ != kNoFileHandle) System().close(handle_);
  }
  SystemFile(const SystemFile&) = delete;
  SystemFile& operator=(const SystemFile&) = delete;
  bool IsOpen() const { return handle_ != kNoFileHandle; }
  FileHandle Handle() const { return handle_; }
  // The handle, no longer closed here.
  FileHandle Release() {
    FileHandle handle = handle_;
    handle_ = kNoFileHandle;
    return handle;
  }
  void Close() {
    if (handle_ != kNoFileHandle) System().close(handle_);
    handle_ = kNoFileHandle;
  }
  // Flushes and closes, telling whether both worked.
  bool FlushAndClose() {
    bool flushed = System().flush(handle_);
    System().close(handle_);
    handle_ = kNoFileHandle;
    return flushed;
  }

 private:
  FileHandle handle_;
};

struct CopyOutcome {
  bool done;
  std::int64_t length;
  std::string hash;
};

// Reads `from` from its start to its end, hashing, and writes every block to `to` when
// there is one. Leaves both positions at the end.
CopyOutcome StreamFile(FileHandle from, FileHandle to) {
  const FileSystem& system = System();
  CopyOutcome outcome{false, 0, std::string()};
  if (!system.seek(from, 0, kSeekFromStart, nullptr)) return outcome;
  if (to != kNoFileHandle && !system.seek(to, 0, kSeekFromStart, nullptr)) return outcome;
  std::vector<std::uint8_t> buffer(kCopyBlockSize);
  ContentHash hash;
  for (;;) {
    std::size_t got = 0;
    if (!system.read(from, buffer.data(), buffer.size(), &got)) return outcome;
    if (got == 0) break;
    hash.Add(buffer.data(), got);
    if (to != kNoFileHandle && !system.write(to, buffer.data(), got)) return outcome;
    outcome.length += static_cast<std::int64_t>(got);
  }
  outcome.done = true;
  outcome.hash = hash.Hex();
  return outcome;
}

// The hash of the file at a path, or empty when it cannot be read.
std::string HashOfFile(const std::string& path, int mode, std::int64_t* length = nullptr) {
  SystemFile file(path, mode);
  if (!file.IsOpen()) return std::string();
  CopyOutcome read = StreamFile(file.Handle(), kNoFileHandle);
  if (length != nullptr) *length = read.length;
  return read.done ? read.hash : std::string();
}

// Copies the open `from` into the open `target` from its start, cuts it there and flushes
// it; answers the hash of what was copied, or empty.
std::string CopyInto(FileHandle from, FileHandle target) {
  CopyOutcome copied = StreamFile(from, target);
  if (!copied.done || !System().setLength(target, copied.length) || !System().flush(target)) return std::string();
  return copied.hash;
}

std::string CopyInto(const std::string& source, FileHandle target) {
  SystemFile from(source, kReadPlain);
  return from.IsOpen() ? CopyInto(from.Handle(), target) : std::string();
}

std::string Timestamp(std::int64_t seconds) {
  std::time_t now = static_cast<std::time_t>(seconds);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

// --- where each kept copy came from ---------------------------------------------------
// Saves in different folders may share a backup name; a record beside each copy, in a
// folder of its own, names the save it was taken from and the copy's number among all made
// under that backup name. The copies keep their names and bytes.

constexpr char kOriginSuffix[] = ".origin";
// The backup folder's copy's record while it is written: its own ending, as every working file.
constexpr char kNewOriginSuffix[] = ".origin-new";
constexpr char kSequenceLabel[] = "sequence ";

// The backup folder's copy has its record among the working files (a suffix no backup name
// can take); a history entry's lies in a folder of the history that no entry can be named.
std::string CopyOriginPath(const std::string& folder, const std::string& name) {
  return WorkFolder(folder) + name + kOriginSuffix;
}
std::string EntryOriginPath(const std::string& history, const std::string& entry) {
  return history + kOriginSuffix + kFolderSeparatorText + entry;
}

// The folder named with its separator is a link: what is written there lands where it points.
bool IsLinkedFolder(const std::string& folder) {
  const FileSystem& system = System();
  return system.isLink != nullptr && system.isLink(folder.substr(0, folder.size() - 1).c_str());
}

bool PrepareEntryOrigins(const std::string& history) {
  std::string origins = history + kOriginSuffix + kFolderSeparatorText;
  DirCreate(origins.substr(0, origins.size() - 1).c_str());
  return !IsLinkedFolder(origins);
}

// Whose a kept copy is, and its number: the order the copies were made in, which a clock
// set back cannot turn round.
struct Origin {
  std::string savePath;       // the save's full path; empty when no record tells
  std::int64_t sequence = 0;  // 0 for a record from before the numbers were kept
};

// "<full path>\n" from before the numbers were kept; "<full path>\nsequence <n>\n" since.
Origin OriginOf(const std::string& record) {
  Origin origin;
  SystemFile file(record, kReadPlain);
  if (!file.IsOpen()) return origin;
  char text[4096];
  std::size_t got = 0;
  if (!System().read(file.Handle(), text, sizeof text, &got) || got == 0 || text[got - 1] != '\n') return origin;
  std::string lines(text, got - 1);
  std::size_t last = lines.rfind('\n');
  std::size_t labelLength = std::strlen(kSequenceLabel);
  if (last != std::string::npos && lines.compare(last + 1, labelLength, kSequenceLabel) == 0) {
    std::string digits = lines.substr(last + 1 + labelLength);
    bool number = !digits.empty() && digits.size() < 19 &&
                  std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number) {
      origin.sequence = std::strtoll(digits.c_str(), nullptr, 10);
      lines.resize(last);
    }
  }
  origin.savePath = lines;
  return origin;
}

// Whole and flushed, or not there at all.
bool WriteOrigin(const std::string& record, const Origin& origin) {
  std::string text = origin.savePath + "\n" + kSequenceLabel + std::to_string(origin.sequence) + "\n";
  bool written = false;
  {
    SystemFile file = SystemFile::New(record);
    written = file.IsOpen() && System().write(file.Handle(), text.data(), text.size()) && file.FlushAndClose();
  }
  if (!written) System().removeFile(record.c_str());
  return written;
}

// A copy is the save's when its record names the save. One without a record, from a build
// that kept none, is every save's of that backup name, as it was then; when the owner is
// not known, only those.
bool BelongsTo(const Origin& origin, const std::string& owner) {
  return origin.savePath.empty() || (!owner.empty() && SameFullPath(origin.savePath, owner));
}

// --- the history ------------------------------------------------------------------------

// The files of the history that belong to the save with that backup name, oldest first.
struct HistoryEntry {
  std::string name;
  std::int64_t length;
  std::int64_t modified;
  Origin origin;
};

bool IsHistoryNameOf(const std::string& entry, const std::string& name) {
  // <name>.<yyyymmdd-hhmmss>, then perhaps -N, .first or .interrupted
  if (entry.size() < name.size() + 16 || entry.compare(0, name.size(), name) != 0 || entry[name.size()] != '.') {
    return false;
  }
  const char* stamp = entry.c_str() + name.size() + 1;
  for (int i = 0; i < 15; ++i) {
    bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (i == 8 ? stamp[i] != '-' : !digit) return false;
  }
  return true;
}

// 1 for <name>.<stamp>, N for <name>.<stamp>-N.
int SequenceOf(const std::string& entry, const std::string& name) {
  std::size_t at = name.size() + 16;
  if (at >= entry.size() || entry[at] != '-') return 1;
  return std::atoi(entry.c_str() + at + 1);
}

// Every save's entries of that backup name, oldest first.
std::vector<HistoryEntry> HistoryOf(const std::string& historyFolder, const std::string& name) {
  struct Listing {
    const std::string* name;
    std::vector<HistoryEntry> entries;
  } listing{&name, {}};
  FolderEntryVisitor visit = [](void* context, const char* entry, std::int64_t length, std::int64_t modified) {
    auto* found = static_cast<Listing*>(context);
    if (IsHistoryNameOf(entry, *found->name)) found->entries.push_back(HistoryEntry{entry, length, modified, {}});
  };
  std::string folder = historyFolder;
  if (!folder.empty()) folder.pop_back();  // the system lists a folder named without its separator
  System().listFolder(folder.c_str(), visit, &listing);
  for (HistoryEntry& entry : listing.entries) entry.origin = OriginOf(EntryOriginPath(historyFolder, entry.name));
  // By number where the records tell one. Entries whose records tell none were kept before
  // any did: they come first, in the order of the local times in their names (a later copy
  // in the same second gets -2, -3, ...).
  auto key = [&name](const HistoryEntry& entry) {
    return std::make_tuple(entry.origin.sequence > 0, entry.origin.sequence, entry.name.substr(name.size() + 1, 15),
                           SequenceOf(entry.name, name), entry.name);
  };
  std::sort(listing.entries.begin(), listing.entries.end(),
            [&key](const HistoryEntry& a, const HistoryEntry& b) { return key(a) < key(b); });
  return listing.entries;
}

// The one save's entries of those, in their order.
std::vector<HistoryEntry> EntriesOf(const std::vector<HistoryEntry>& entries, const std::string& owner) {
  std::vector<HistoryEntry> own;
  for (const HistoryEntry& entry : entries) {
    if (BelongsTo(entry.origin, owner)) own.push_back(entry);
  }
  return own;
}

bool EndsWith(const std::string& text, const char* suffix) {
  std::size_t length = std::strlen(suffix);
  return text.size() > length && text.compare(text.size() - length, length, suffix) == 0;
}

bool IsFirstCopy(const std::string& entry) { return EndsWith(entry, kFirstSuffix); }
bool IsInterrupted(const std::string& entry) { return EndsWith(entry, kInterruptedSuffix); }

// One more than the number of any copy kept under that backup name, whoever's it is.
std::int64_t NextSequence(const std::string& folder, const std::string& name) {
  std::int64_t last = OriginOf(CopyOriginPath(folder, name)).sequence;
  for (const HistoryEntry& entry : HistoryOf(HistoryFolder(folder), name)) last = std::max(last, entry.origin.sequence);
  return last + 1;
}

// A free name in the history for a copy of `owner`'s kept now. The first copy the open made
// of a save is named so.
std::string NewHistoryPath(const std::string& historyFolder, const std::string& name, const char* suffix,
                           const std::string& owner, std::int64_t now) {
  DirCreate(historyFolder.substr(0, historyFolder.size() - 1).c_str());
  std::vector<HistoryEntry> entries = HistoryOf(historyFolder, name);
  std::string stem = name + "." + Timestamp(now);
  std::string extra = suffix;
  bool earlier = std::any_of(entries.begin(), entries.end(), [&owner](const HistoryEntry& entry) {
    bool same = owner.empty() ? entry.origin.savePath.empty()
                              : !entry.origin.savePath.empty() && SameFullPath(entry.origin.savePath, owner);
    return same && !IsInterrupted(entry.name);
  });
  if (!earlier && extra.empty()) extra = kFirstSuffix;
  int sequence = 1;
  for (const HistoryEntry& entry : entries) {
    if (entry.name.compare(0, stem.size(), stem) == 0) sequence = std::max(sequence, SequenceOf(entry.name, name) + 1);
  }
  return historyFolder + stem + (sequence > 1 ? "-" + std::to_string(sequence) : std::string()) + extra;
}

// Keeps at most kHistoryLimit of one save's entries, removing the oldest first; never the
// entry just kept, nor the save's first copy: the one named so, and the oldest the open made
// (not bytes found after an interrupted edit) among its recorded entries and among those
// from before records, which may be its first too. Bytes found after interrupted edits are
// counted and pruned apart: however many edits a kill cut short, no saved version goes for them.
void PruneHistory(const std::string& historyFolder, const std::string& name, const std::string& owner,
                  const std::string& justKept) {
  std::vector<HistoryEntry> entries = EntriesOf(HistoryOf(historyFolder, name), owner);
  std::vector<bool> kept(entries.size(), false);
  bool recordedFirst = false, unrecordedFirst = false;
  std::size_t leftSaved = 0, leftInterrupted = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    bool interrupted = IsInterrupted(entries[i].name);
    ++(interrupted ? leftInterrupted : leftSaved);
    bool& firstFound = entries[i].origin.savePath.empty() ? unrecordedFirst : recordedFirst;
    if (!firstFound && !interrupted) kept[i] = firstFound = true;
    if (IsFirstCopy(entries[i].name) || entries[i].name == justKept) kept[i] = true;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::size_t& left = IsInterrupted(entries[i].name) ? leftInterrupted : leftSaved;
    if (left <= kHistoryLimit || kept[i] || !System().removeFile((historyFolder + entries[i].name).c_str())) continue;
    --left;
    System().removeFile(EntryOriginPath(historyFolder, entries[i].name).c_str());
  }
}

// The copy of the latest open moves into the history before a different one replaces it,
// its record with it. False when it is there and cannot be moved: then it stays where it is.
bool KeepInHistory(const std::string& folder, const std::string& name, std::int64_t newLength,
                   const std::string& newHash, const std::string& newOwner, std::int64_t now) {
  std::string copy = folder + name;
  CopyOutcome read{false, 0, std::string()};
  {
    SystemFile old(copy, kReadPlain);
    // None there, or no plain file (a link or a pipe is nothing of ours): nothing to keep.
    if (!old.IsOpen()) return true;
    read = StreamFile(old.Handle(), kNoFileHandle);
  }
  if (!read.done) return false;
  std::string record = CopyOriginPath(folder, name);
  Origin origin = OriginOf(record);
  // The same bytes are kept once; another save's copy stays its own, whatever its bytes.
  if (read.length == newLength && read.hash == newHash && BelongsTo(origin, newOwner)) return true;
  std::string history = HistoryFolder(folder);
  System().makeOrdinary(copy.c_str());
  std::string kept = NewHistoryPath(history, name, "", origin.savePath, now);
  std::string entry = kept.substr(history.size());
  // The record moves first and comes back when the copy cannot follow: no copy lies in the
  // history without the record it had.
  std::string entryRecord = EntryOriginPath(history, entry);
  bool recorded = !origin.savePath.empty();
  if (recorded && (!PrepareEntryOrigins(history) || !System().renameFile(record.c_str(), entryRecord.c_str()))) {
    return false;
  }
  if (!System().renameFile(copy.c_str(), kept.c_str())) {
    if (recorded && !System().renameFile(entryRecord.c_str(), record.c_str())) System().removeFile(entryRecord.c_str());
    return false;
  }
  PruneHistory(history, name, origin.savePath, entry);
  return true;
}

void RemoveStaleWorkingFiles(const std::string& folder, const std::string& name) {
  std::string work = WorkFolder(folder) + name;
  // A restore holds its copy open while it runs: POSIX reads it on after the removal, and
  // Windows refuses to remove a file that is open.
  for (const char* suffix : {kPartialSuffix, kKeepingSuffix, kRestoringSuffix, kNewOriginSuffix}) {
    System().removeFile((work + suffix).c_str());
  }
}

// --- the journal ----------------------------------------------------------------------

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

// False when the folder is a link: nothing is to be written through it.
bool PrepareWorkFolder(const std::string& folder) {
  std::string work = WorkFolder(folder);
  DirCreate(work.substr(0, work.size() - 1).c_str());
  return !IsLinkedFolder(work);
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
  SystemFile file(path, kReadPlain);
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
  SystemFile existing(path, kRewritePlain);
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
  SystemFile backup(backupPath, kReadPlain);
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

std::string HashOfOpenFile(FileHandle handle) {
  CopyOutcome read = StreamFile(handle, kNoFileHandle);
  return read.done ? read.hash : std::string();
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
  if (journal.untouched.empty() || HashOfFile(backupPath, kReadPlain) != journal.backupHash) return LeftBy::kUnknown;
  std::string found = HashOfRuns(path, 1, journal.untouched);
  std::string before = HashOfRuns(backupPath, kReadPlain, journal.untouched);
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
  if (HashOfFile(backupPath, kReadPlain) != backupHash) return PutBack::kBackupIncomplete;
  std::string copied = CopyInto(backupPath, save);
  return copied == backupHash && HashOfOpenFile(save) == backupHash ? PutBack::kDone : PutBack::kWriteFailed;
}

struct SaveKeys {
  std::string folder;  // with its separator
  std::string name;
};

bool KeysOf(const SaveEditor& editor, const char* path, SaveKeys* keys) {
  // Looking for a journal or a kept copy makes no folder; the open makes it before any write.
  keys->folder = BackupFolderOf(editor);
  keys->name = BackupName(path, editor.pathEncoding);
  return !keys->folder.empty() && !keys->name.empty() && !IsReservedBackupName(keys->name);
}

// The lock that one edit of a save holds from its journal's writing to its blanking, on
// the journal file itself: the roll-back check takes it too, so that no run takes another's
// edit under way for an interrupted one. The system drops it with a killed process.
SystemFile OpenJournal(const std::string& journalPath, bool create) {
  SystemFile file(journalPath, kRewritePlain);
  if (file.IsOpen() || !create) return file;
  // Made without removing what is there: a journal another run made and locked meanwhile stays.
  SystemFile made(journalPath, kWriteNew);
  if (made.IsOpen()) return made;
  SystemFile again(journalPath, kRewritePlain);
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

// The roll-back check's hold of the lock, for as long as it runs.
class JournalCheckLock {
 public:
  explicit JournalCheckLock(const std::string& journalPath) : handle_(LockJournal(journalPath, false)) {}
  ~JournalCheckLock() { UnlockJournal(handle_); }
  JournalCheckLock(const JournalCheckLock&) = delete;
  JournalCheckLock& operator=(const JournalCheckLock&) = delete;
  bool Held() const { return handle_ != kNoFileHandle; }

 private:
  FileHandle handle_;
};

// Makes the whole, flushed copy at `partial` the backup folder's copy of the save at
// `savePath`: its record first, whole and flushed under a working name, then the copy it
// replaces into the history, then both under their names. A copy whose record cannot be
// written is not kept, and the backup fails: restore would take it for any save's.
bool PutInPlace(const std::string& savePath, const std::string& folder, const std::string& name,
                const std::string& partial, const CopyOutcome& copied, std::int64_t now) {
  const FileSystem& system = System();
  std::string target = folder + name;
  std::string newRecord = WorkFolder(folder) + name + kNewOriginSuffix;
  Origin origin{FullPathOf(savePath.c_str()), NextSequence(folder, name)};
  bool placed = !origin.savePath.empty() && WriteOrigin(newRecord, origin) &&
                KeepInHistory(folder, name, copied.length, copied.hash, origin.savePath, now);
  if (placed) {
    // A stale read-only copy would refuse the rename.
    system.makeOrdinary(target.c_str());
    placed = system.renameFile(newRecord.c_str(), CopyOriginPath(folder, name).c_str()) &&
             system.renameFile(partial.c_str(), target.c_str());
  }
  if (!placed) {
    system.removeFile(newRecord.c_str());
    system.removeFile(partial.c_str());
  }
  return placed;
}

}  // namespace

std::string LinkAmongOwnFolders(const std::string& backupFolder) {
  std::string history = HistoryFolder(backupFolder);
  for (const std::string& own : {WorkFolder(backupFolder), history, history + kOriginSuffix + kFolderSeparatorText}) {
    if (IsLinkedFolder(own)) return own.substr(0, own.size() - 1);
  }
  return std::string();
}

std::string FileAmongOwnFolders(const std::string& backupFolder) {
  std::string history = HistoryFolder(backupFolder);
  for (const std::string& own : {WorkFolder(backupFolder), history, history + kOriginSuffix + kFolderSeparatorText}) {
    std::string path = own.substr(0, own.size() - 1);
    // Read only, so that nothing is made; a link there is told apart before.
    SystemFile probe(path, 1);
    if (probe.IsOpen() || LastFileError() == FileErrorKind::kNotRegularFile) return path;
  }
  return std::string();
}

bool IsReservedBackupName(const std::string& name) {
  for (const char* own : {"history", ".work"}) {
#ifdef _WIN32
    // Windows names files without regard to case: HISTORY is the folder history.
    auto sameIgnoringCase = [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; };
    if (std::equal(name.begin(), name.end(), own, own + std::strlen(own), sameIgnoringCase)) return true;
#else
    if (name == own) return true;
#endif
  }
  return false;
}

std::int64_t SystemClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

void ReleaseEditLock(SaveEditor& editor) {
  UnlockJournal(static_cast<FileHandle>(editor.editLock));
  editor.editLock = kNoFileHandle;
}

bool SaveIsItsOwnBackup(const SaveEditor& editor, const char* path) {
  SaveKeys keys;
  if (path == nullptr || !KeysOf(editor, path, &keys)) return false;
  return SameFile(path, (keys.folder + keys.name).c_str());
}

bool BackUpOpenSave(SaveEditor& editor, const std::string& folder, const std::string& name) {
  const FileSystem& system = System();
  std::string target = folder + name;
  if (!LinkAmongOwnFolders(folder).empty() || !PrepareWorkFolder(folder)) return false;
  std::string partial = WorkFolder(folder) + name + kPartialSuffix;
  CopyOutcome copied{false, 0, std::string()};
  {
    SystemFile out = SystemFile::New(partial);
    if (!out.IsOpen()) return false;
    copied = StreamFile(RegisteredFileHandle(editor.saveFile), out.Handle());
    copied.done = out.FlushAndClose() && copied.done;
  }
  FileSeekStart(editor.saveFile);
  if (!copied.done) {
    system.removeFile(partial.c_str());
    return false;
  }
  if (!PutInPlace(editor.savePath, folder, name, partial, copied, editor.clock())) return false;
  editor.backupPath = target;
  editor.backupLength = copied.length;
  editor.backupHash = copied.hash;
  return true;
}

bool CopyByPath(const char* path, const std::string& folder, const std::string& name, std::int64_t now) {
  const FileSystem& system = System();
  if (!LinkAmongOwnFolders(folder).empty() || !PrepareWorkFolder(folder)) return false;
  std::string partial = WorkFolder(folder) + name + kPartialSuffix;
  system.removeFile(partial.c_str());
  bool copied = FileCopy(path, partial.c_str());
  // The copy takes the source's attributes; a read-only one would block every later copy.
  system.makeOrdinary(partial.c_str());
  {
    // Through a handle that may write: Windows flushes no other.
    SystemFile file(partial, 2);
    copied = copied && file.IsOpen() && file.FlushAndClose();
  }
  // Read back as the history needs it: the copy it replaces is kept there when it differs.
  CopyOutcome made{copied, 0, std::string()};
  if (copied) made.hash = HashOfFile(partial, kReadPlain, &made.length);
  if (made.hash.empty()) {
    system.removeFile(partial.c_str());
    return false;
  }
  return PutInPlace(path, folder, name, partial, made, now);
}

EditGuard BeginEdit(SaveEditor& editor, const char* edit, const std::vector<ResultPart>& result,
                    const std::string& resultHash) {
  if (!editor.safeguards.journal || editor.backupHash.empty()) return EditGuard::kUnguarded;
  // The journal describes the save as the backup holds it; a save another program changed
  // since the open is edited as before, without one.
  std::int64_t length = FileLength(editor.saveFile);
  if (length < 0) return EditGuard::kRefused;
  if (length != editor.backupLength) return EditGuard::kUnguarded;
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
  PrepareWorkFolder(keys.folder);
  ReleaseEditLock(editor);
  // Held before the journal is written: another run's check never sees it half done. A
  // lock another run holds refuses the edit, which then changes nothing.
  editor.editLock = LockJournal(path, true);
  if (editor.editLock == kNoFileHandle) return EditGuard::kRefused;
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

bool FlushSave(const SaveEditor& editor) {
  return !editor.safeguards.flush || System().flush(RegisteredFileHandle(editor.saveFile));
}

bool PutBackAfterFailedEdit(SaveEditor& editor) {
  SaveKeys keys;
  FileHandle save = RegisteredFileHandle(editor.saveFile);
  Journal journal;
  bool original = false;
  if (save != kNoFileHandle && !editor.backupHash.empty() && KeysOf(editor, editor.savePath.c_str(), &keys)) {
    std::string journalPath = JournalPath(keys.folder, keys.name);
    if (ReadActiveJournal(journalPath, &journal)) {
      original = HashOfOpenFile(save) == editor.backupHash ||
                 PutBackFromBackup(editor.backupPath, editor.backupHash, save) == PutBack::kDone;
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
        if (text.size() > suffix && EndsWith(text, kJournalSuffix) && text != found->own) {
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
  const FileSystem& system = System();
  std::string backupPath = keys.folder + keys.name;
  std::int64_t length = -1;
  std::string saveHash;
  {
    SystemFile save(path, 1);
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
  // Nothing is thrown away: the bytes found go into the history first, whole under a
  // working name and then renamed; when they cannot be kept, the save is not touched.
  std::string history = HistoryFolder(keys.folder);
  std::string keeping = WorkFolder(keys.folder) + keys.name + kKeepingSuffix;
  bool kept = false;
  {
    SystemFile found(path, 1);
    PrepareWorkFolder(keys.folder);
    SystemFile copy = SystemFile::New(keeping);
    if (found.IsOpen() && copy.IsOpen()) {
      CopyOutcome copied = StreamFile(found.Handle(), copy.Handle());
      kept = copy.FlushAndClose() && copied.done && copied.hash == saveHash;
    }
  }
  // The save as its edit named it: the history is that name's.
  const std::string& owner = journal.savePath;
  std::string keptPath =
      kept ? NewHistoryPath(history, keys.name, kInterruptedSuffix, owner, editor.clock()) : std::string();
  // Its record first, whole and flushed: bytes kept without one would pass for any save's.
  std::string keptRecord = kept ? EntryOriginPath(history, keptPath.substr(history.size())) : std::string();
  kept = kept && PrepareEntryOrigins(history) &&
         WriteOrigin(keptRecord, Origin{owner, NextSequence(keys.folder, keys.name)}) &&
         system.renameFile(keeping.c_str(), keptPath.c_str());
  if (!kept) {
    system.removeFile(keeping.c_str());
    if (!keptRecord.empty()) system.removeFile(keptRecord.c_str());
    return InterruptedEdit::kRestoreFailed;
  }
  PruneHistory(history, keys.name, owner, keptPath.substr(history.size()));
  PutBack putBack = PutBack::kWriteFailed;
  {
    SystemFile save(path, 3);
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
    // Another run's edit under way: its journal and working files are its own.
    JournalCheckLock lock(journalPath);
    if (!lock.Held() && LastFileError() == FileErrorKind::kInUse) return InterruptedEdit::kBusy;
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
    JournalCheckLock lock(journalPath);
    if (!lock.Held() && LastFileError() == FileErrorKind::kInUse) return InterruptedEdit::kBusy;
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

std::vector<KeptCopy> KeptCopies(const SaveEditor& editor, const char* savePath) {
  std::vector<KeptCopy> copies;
  SaveKeys keys;
  if (!KeysOf(editor, savePath, &keys)) return copies;
  struct Find {
    const std::string* name;
    KeptCopy copy;
    bool found;
  } find{&keys.name, KeptCopy{keys.folder + keys.name, 0, 0}, false};
  std::string folder = keys.folder.substr(0, keys.folder.size() - 1);
  System().listFolder(
      folder.c_str(),
      [](void* context, const char* entry, std::int64_t length, std::int64_t modified) {
        auto* search = static_cast<Find*>(context);
        if (*search->name != entry) return;
        search->copy.length = length;
        search->copy.modified = modified;
        search->found = true;
      },
      &find);
  // Another save's copies under the same backup name are not this one's to list.
  std::string owner = FullPathOf(savePath);
  if (find.found && BelongsTo(OriginOf(CopyOriginPath(keys.folder, keys.name)), owner)) copies.push_back(find.copy);
  std::string history = HistoryFolder(keys.folder);
  std::vector<HistoryEntry> entries = EntriesOf(HistoryOf(history, keys.name), owner);
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    copies.push_back(KeptCopy{history + entry->name, entry->length, entry->modified, IsInterrupted(entry->name),
                              IsFirstCopy(entry->name)});
  }
  return copies;
}

namespace {

// Whole under a working name beside the save, flushed and read back, then renamed: a crash
// never leaves half a save under its name.
RestoreResult MakeSaveAnew(const std::string& copyPath, const std::string& savePath) {
  std::string partial = savePath + kRestoringSuffix;
  std::string hash;
  {
    SystemFile from(copyPath, kReadPlain);
    SystemFile to = SystemFile::New(partial);
    if (from.IsOpen() && to.IsOpen()) hash = CopyInto(from.Handle(), to.Handle());
  }
  bool made = !hash.empty() && HashOfFile(partial, kReadPlain) == hash;
  if (made && System().renameFile(partial.c_str(), savePath.c_str())) return RestoreResult::kMadeAnew;
  System().removeFile(partial.c_str());
  return RestoreResult::kWriteFailed;
}

}  // namespace

RestoreResult RestoreKeptCopy(SaveEditor& editor, const char* savePath, int number) {
  std::vector<KeptCopy> copies = KeptCopies(editor, savePath);
  if (number < 1 || static_cast<std::size_t>(number) > copies.size()) return RestoreResult::kNoSuchCopy;
  SaveKeys keys;
  KeysOf(editor, savePath, &keys);
  bool saveMissing = false;
  {
    SystemFile save(savePath, 1);
    saveMissing = !save.IsOpen() && LastFileError() == FileErrorKind::kNotFound;
    if (!save.IsOpen() && !saveMissing) return RestoreResult::kNoSave;
  }
  const std::string& chosenPath = copies[static_cast<std::size_t>(number) - 1].path;
  std::string history = HistoryFolder(keys.folder);
  std::string origin = chosenPath == keys.folder + keys.name
                           ? OriginOf(CopyOriginPath(keys.folder, keys.name)).savePath
                           : OriginOf(EntryOriginPath(history, chosenPath.substr(history.size()))).savePath;
  // Copies from before these records were kept tell nothing and may be restored.
  if (!origin.empty() && !SameFullPath(origin, FullPathOf(savePath))) return RestoreResult::kOtherSave;
  // Nothing of a deleted save is left to tell its copies from another's: only a record may.
  if (saveMissing) return origin.empty() ? RestoreResult::kOriginUnknown : MakeSaveAnew(chosenPath, savePath);
  // The chosen copy may be the one the open is about to move into the history: it is
  // taken aside first, whole under a working name, never through a link.
  if (!LinkAmongOwnFolders(keys.folder).empty() || !PrepareWorkFolder(keys.folder)) return RestoreResult::kOpenFailed;
  std::string chosen = WorkFolder(keys.folder) + keys.name + kRestoringSuffix;
  {
    SystemFile from(copies[static_cast<std::size_t>(number) - 1].path, kReadPlain);
    SystemFile to = SystemFile::New(chosen);
    bool copied = from.IsOpen() && to.IsOpen() && StreamFile(from.Handle(), to.Handle()).done;
    if (!to.IsOpen() || !to.FlushAndClose() || !copied) {
      System().removeFile(chosen.c_str());
      return RestoreResult::kOpenFailed;
    }
  }
  // Read through this handle from now on: the open clears the working files a killed run
  // left, this one among them.
  SystemFile chosenCopy(chosen, kReadPlain);
  OpenSaveResult opened = chosenCopy.IsOpen() ? OpenSave(editor, savePath) : OpenSaveResult{false, false, {}};
  std::string chosenHash = chosenCopy.IsOpen() ? HashOfOpenFile(chosenCopy.Handle()) : std::string();
  if (!opened.opened || !opened.backupMade || chosenHash.empty()) {
    CloseSave(editor);
    chosenCopy.Close();
    System().removeFile(chosen.c_str());
    return RestoreResult::kOpenFailed;
  }
  EditGuard guard = BeginEdit(editor, "restore", {}, chosenHash);
  RestoreResult result = RestoreResult::kWriteFailed;
  if (guard == EditGuard::kRefused) {
    result = RestoreResult::kJournalFailed;
  } else {
    FileHandle save = RegisteredFileHandle(editor.saveFile);
    bool done = CopyInto(chosenCopy.Handle(), save) == chosenHash && FlushSave(editor) &&
                (!editor.safeguards.readBack || HashOfOpenFile(save) == chosenHash);
    if (done) {
      FinishEdit(editor);
      result = RestoreResult::kRestored;
    } else {
      result = PutBackAfterFailedEdit(editor) ? RestoreResult::kWriteFailed : RestoreResult::kWriteFailedFileChanged;
    }
  }
  CloseSave(editor);
  chosenCopy.Close();
  System().removeFile(chosen.c_str());
  return result;
}
