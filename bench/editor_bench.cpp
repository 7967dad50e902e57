// One save editor operation on one save, timed, with the process's peak resident memory:
//   editor_bench OPERATION SAVE
// OPERATION: open (OpenSave with its backup), load (LoadFields), find (FindBagAnchor),
// count (FindBagAnchor and CountBagRecords), add (AddItems with all 14 rows), store
// (SaveFields), insert (FileInsertBytes of 50 bytes at the bag anchor, for comparison);
// set and items (what the command line's set and items do: OpenSave, then SaveFields or
// AddItems), and set-bare and items-bare, the same without journal, flush and read-back;
// set-flushed and items-flushed, the same with the save's flush alone; items-again,
// items-again-bare and items-again-flushed time only a second AddItems (five rows) after an
// open and a first one (all 14 rows) that changed the number of records.
// Prints "seconds=S peak_rss_kib=K" and what the operation found. POSIX only.
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/memory.h"
#include "commands/file_commands.h"
#include "commands/values.h"
#include "editor/save_editor.h"

namespace {

// Read-write without the backup copy, which is no part of the operations measured.
void OpenWithoutBackup(SaveEditor& editor, const char* path) {
  editor.saveFile = FileOpen(path, 3, 1);
  editor.state = editor.saveFile != 0 ? SaveState::kOpen : SaveState::kNone;
  if (editor.saveFile == 0) {
    std::fprintf(stderr, "editor_bench: cannot open %s\n", path);
    std::exit(1);
  }
}

long PeakResidentKib() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argumentCount, char** arguments) {
  if (argumentCount != 3) {
    std::fprintf(stderr, "usage: editor_bench open|load|find|count|add|store|insert SAVE\n");
    return 2;
  }
  const std::string operation = arguments[1];
  const char* path = arguments[2];
  SaveEditor editor;
  AllocateItemTables(editor);
  FillItemTables(editor);
  std::string backups = std::string(path) + ".backups/";
  editor.backupFolder = backups;
  const bool again = operation.compare(0, 11, "items-again") == 0;
  const bool whole = operation == "set" || operation == "items" || operation == "items-again";
  const bool bare = operation == "set-bare" || operation == "items-bare" || operation == "items-again-bare";
  const bool flushedOnly =
      operation == "set-flushed" || operation == "items-flushed" || operation == "items-again-flushed";
  // The older targets weigh the algorithms alone; set and items weigh the guards too.
  if (!whole) editor.safeguards = SaveSafeguards{false, flushedOnly, false, false};
  if (operation != "open" && !whole && !bare && !flushedOnly) OpenWithoutBackup(editor, path);

  std::string found;
  auto start = std::chrono::steady_clock::now();
  if (operation == "open") {
    OpenSaveResult opened = OpenSave(editor, path);
    found = std::string("opened=") + (opened.opened ? "1" : "0") + " backup=" + (opened.backupMade ? "1" : "0");
  } else if (operation == "load") {
    std::array<LoadedField, kSaveFieldCount> fields = LoadFields(editor);
    found = "money=" + fields[0].text;
  } else if (operation == "find") {
    found = "anchor=" + std::to_string(FindBagAnchor(editor));
  } else if (operation == "count") {
    std::int32_t anchor = FindBagAnchor(editor);
    found = "anchor=" + std::to_string(anchor) + " records=" + std::to_string(CountBagRecords(editor, anchor));
  } else if (operation == "add") {
    std::array<bool, kItemCount> all;
    all.fill(true);
    found = "result=" + std::to_string(static_cast<int>(AddItems(editor, all)));
  } else if (operation == "store") {
    found = std::string("stored=") + (SaveFields(editor, {{"1", "2", "3", "4", "5"}}).Succeeded() ? "1" : "0");
  } else if (again) {
    OpenSaveResult opened = OpenSave(editor, path);
    std::array<bool, kItemCount> all;
    all.fill(true);
    AddItemsResult first = AddItems(editor, all);
    std::array<bool, kItemCount> five{};
    for (int row = 0; row < 5; ++row) five[row] = true;
    start = std::chrono::steady_clock::now();
    found = "first=" + std::to_string(static_cast<int>(first)) +
            " result=" + std::to_string(static_cast<int>(AddItems(editor, five)));
    found += std::string(" backup=") + (opened.backupMade ? "1" : "0");
  } else if (whole || bare || flushedOnly) {
    OpenSaveResult opened = OpenSave(editor, path);
    if (operation[0] == 's') {
      found = std::string("stored=") + (SaveFields(editor, {{"1", "2", "3", "4", "5"}}).Succeeded() ? "1" : "0");
    } else {
      std::array<bool, kItemCount> all;
      all.fill(true);
      found = "result=" + std::to_string(static_cast<int>(AddItems(editor, all)));
    }
    found += std::string(" backup=") + (opened.backupMade ? "1" : "0");
  } else if (operation == "insert") {
    std::int32_t anchor = FindBagAnchor(editor);
    start = std::chrono::steady_clock::now();
    std::string bytes(50, 'N');
    void* byteSet = NewByteSet(bytes.data(), bytes.size());
    bool inserted = FileSeek(editor.saveFile, anchor) && FileInsertBytes(editor.saveFile, byteSet);
    FreeMemory(byteSet);
    found = std::string("inserted=") + (inserted ? "1" : "0");
  } else {
    std::fprintf(stderr, "editor_bench: unknown operation %s\n", operation.c_str());
    return 2;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  CloseSave(editor);
  FreeItemTables(editor);
  std::printf("seconds=%.6f peak_rss_kib=%ld %s\n", seconds, PeakResidentKib(), found.c_str());
  return 0;
}
