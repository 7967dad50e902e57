// The history of copies and the records of where each came from.
#include "editor/history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>

#include "commands/file_commands.h"
#include "commands/file_system.h"
#include "editor/backup_folder.h"

namespace {

const FileSystem& System() { return CurrentFileSystem(); }

// Copies in the history per save; the first ever made of it is kept beyond this.
constexpr std::size_t kHistoryLimit = 20;
// The endings of the copy the open made first of a save, and of bytes an unfinished edit left.
constexpr char kFirstSuffix[] = ".first";
constexpr char kInterruptedSuffix[] = ".interrupted";

std::string Timestamp(std::int64_t seconds) { return LocalTimeText(seconds, "%Y%m%d-%H%M%S"); }

// --- where each kept copy came from ---------------------------------------------------
// Saves in different folders may share a backup name; a record beside each copy, in a
// folder of its own, names the save it was taken from and the copy's number among all made
// under that backup name. The copies keep their names and bytes.

constexpr char kSequenceLabel[] = "sequence ";

// The backup folder's copy has its record among the working files (a suffix no backup name
// can take); a history entry's lies in a folder of the history that no entry can be named.
std::string CopyOriginPath(const std::string& folder, const std::string& name) {
  return WorkFolder(folder) + name + kOriginSuffix;
}
std::string EntryOriginPath(const std::string& history, const std::string& entry) {
  return EntryOriginsFolder(history) + entry;
}

bool PrepareEntryOrigins(const std::string& history) {
  std::string origins = EntryOriginsFolder(history);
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
  SystemFile file(record, kOpenPlainToRead);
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
    SystemFile old(copy, kOpenPlainToRead);
    // None there, or no plain file (a link or a pipe is nothing of ours): nothing to keep. A
    // copy that is there and cannot be read now is not to be replaced unkept.
    if (!old.IsOpen()) {
      FileErrorKind why = LastFileError();
      return why == FileErrorKind::kNotFound || why == FileErrorKind::kNotRegularFile ||
             why == FileErrorKind::kIsFolder || (System().isLink != nullptr && System().isLink(copy.c_str()));
    }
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

}  // namespace

std::int64_t SystemClock() { return static_cast<std::int64_t>(std::time(nullptr)); }

bool PlaceBackupCopy(const std::string& savePath, const std::string& folder, const std::string& name,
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

bool KeepUnfinishedBytes(const std::string& folder, const std::string& name, const std::string& owner,
                         const std::string& keeping, std::int64_t now) {
  const FileSystem& system = System();
  std::string history = HistoryFolder(folder);
  std::string keptPath = NewHistoryPath(history, name, kInterruptedSuffix, owner, now);
  // Its record first, whole and flushed: bytes kept without one would pass for any save's.
  std::string keptRecord = EntryOriginPath(history, keptPath.substr(history.size()));
  bool kept = PrepareEntryOrigins(history) && WriteOrigin(keptRecord, Origin{owner, NextSequence(folder, name)}) &&
              system.renameFile(keeping.c_str(), keptPath.c_str());
  if (!kept) {
    system.removeFile(keeping.c_str());
    system.removeFile(keptRecord.c_str());
    return false;
  }
  PruneHistory(history, name, owner, keptPath.substr(history.size()));
  return true;
}

std::vector<KeptCopy> KeptCopiesOf(const std::string& folder, const std::string& name, const char* savePath) {
  std::vector<KeptCopy> copies;
  struct Find {
    const std::string* name;
    KeptCopy copy;
    bool found;
  } find{&name, KeptCopy{folder + name, 0, 0}, false};
  std::string listed = folder.substr(0, folder.size() - 1);
  System().listFolder(
      listed.c_str(),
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
  if (find.found && BelongsTo(OriginOf(CopyOriginPath(folder, name)), owner)) copies.push_back(find.copy);
  std::string history = HistoryFolder(folder);
  std::vector<HistoryEntry> entries = EntriesOf(HistoryOf(history, name), owner);
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    copies.push_back(KeptCopy{history + entry->name, entry->length, entry->modified, IsInterrupted(entry->name),
                              IsFirstCopy(entry->name)});
  }
  return copies;
}

std::string SaveOfKeptCopy(const std::string& folder, const std::string& name, const std::string& copyPath) {
  std::string history = HistoryFolder(folder);
  return copyPath == folder + name ? OriginOf(CopyOriginPath(folder, name)).savePath
                                   : OriginOf(EntryOriginPath(history, copyPath.substr(history.size()))).savePath;
}
