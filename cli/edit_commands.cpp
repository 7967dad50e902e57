/*
 * Implements the show, set and items commands: each takes a parsed CommandRequest, appends its
 * report to out and its complaints to error, and returns an exit status. Each command works in two
 * phases. In the first, a read-only EditorSession reads the fields and the bag and plans the
 * result, refusing anything that would fail. Only then does set or items open a second session
 * through OpenForChange, which makes the backup before SaveFields or AddItems writes. The
 * SaveSnapshot taken by the first read goes to the write, so a file changed in between is refused.
 * A Failure carries the status and message from the step that failed up to the command, which
 * prints JSON or text from BagListing, SetReport or ItemsReport.
 */
#include "cli/edit_commands.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "cli/command_support.h"
#include "cli/platform.h"
#include "commands/conversions.h"
#include "commands/file_commands.h"
#include "editor/save_editor.h"

namespace {


// The editor with its tables filled, as the item window leaves it, and closed at the end.
struct EditorSession {
  SaveEditor editor;
  // The tables are allocated before they are filled. The destructor undoes this in reverse: it
  // closes the save first and frees the tables last. So every early return from a function that
  // holds a session closes the save without further code.
  EditorSession() {
    AllocateItemTables(editor);
    FillItemTables(editor);
  }
  ~EditorSession() {
    CloseSave(editor);
    FreeItemTables(editor);
  }
  // Copying is refused so the close and the free in the destructor run once for each editor, never
  // twice on shared tables.
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;
};

// A default-constructed Failure means success: status stays kStatusDone and message stays empty. A
// caller reads message only when Failed() is true.
struct Failure {
  int status = kStatusDone;
  std::string message;
  bool Failed() const { return status != kStatusDone; }
};

// Fail always gives kStatusFailed. The busy case builds its Failure with kStatusBusy directly, so
// the exit status can tell another running edit apart from other errors.
Failure Fail(const std::string& message) { return Failure{kStatusFailed, message}; }

// The open result carries only flags, so the reason is found by asking WhyOpenFails again with the
// same mode that failed.
std::string CannotOpen(const std::string& save, const std::string& path, int mode) {
  return "cannot open " + save + ": " + FileErrorText(WhyOpenFails(path, mode));
}

// A FIFO or a device is refused before any open: opening one may wait forever.
Failure OpenForReading(const std::string& save, const std::string& path, SaveEditor& editor) {
  if (IsSpecialFile(path)) return Fail("cannot open " + save + ": not a regular file");
  // tooLarge is checked before opened, so a save too large to load gets its own message rather
  // than the generic reason from CannotOpen.
  OpenSaveResult opened = OpenSaveForReading(editor, path.c_str());
  if (opened.tooLarge) return Fail(TooLargeText(save));
  if (!opened.opened) return Fail(CannotOpen(save, path, kOpenToRead));
  return Failure();
}

// Each of the three members falls back to null on its own. The index is null when the file cut it
// off (hasIndex false), the id is null when empty, and the name is null when the catalogue lacks
// the id. The id and the name are converted from GBK to UTF-8 before they are quoted.
std::string RecordJson(const BagRecordView& record) {
  const char* name = CatalogueName(record.id);
  return "{\"index\": " + (record.hasIndex ? std::to_string(record.index) : std::string("null")) +
         ", \"id\": " + (record.id.empty() ? std::string("null") : JsonText(Utf8FromGbk(record.id))) +
         ", \"name\": " + (name != nullptr ? JsonText(Utf8FromGbk(name)) : std::string("null")) + "}";
}

// An empty list stays on one line as "[]". Otherwise each record takes its own line, indented by
// indent plus two spaces, and the closing bracket sits at indent. With indent "  ", two records
// give "[\n    {...},\n    {...}\n  ]".
std::string RecordsJson(const std::vector<BagRecordView>& records, const char* indent) {
  if (records.empty()) return "[]";
  std::string text = "[";
  for (std::size_t k = 0; k < records.size(); ++k)
    text += (k == 0 ? "\n" : ",\n") + std::string(indent) + "  " + RecordJson(records[k]);
  return text + "\n" + indent + "]";
}

// A crafted save of near 2 GiB holds tens of millions of records: listing them all would
// take gigabytes. Far more than any bag the game writes.
constexpr std::int32_t kListedRecordLimit = 1000;

// The bag's records as far as they are listed, and what the ones left out would add.
struct BagListing {
  std::vector<BagRecordView> records;  // the first kListedRecordLimit at most
  // The number of records the bag holds, which may exceed records.size() once kListedRecordLimit
  // is reached.
  std::int32_t count = 0;
  std::int64_t unknown = 0;  // of all the records, those whose id the catalogue lacks
  // For example, a count of 1500 lists 1000 records and leaves 500 not listed. A bag of 1000 or
  // fewer records gives 0.
  std::int32_t NotListed() const { return count - static_cast<std::int32_t>(records.size()); }
};

// Every one of the count records is read, even past the limit, so unknown counts the whole bag.
// Only the first kListedRecordLimit records are kept. The cost of the reads therefore still grows
// with count, while memory does not.
BagListing ListRecords(const SaveEditor& editor, std::int32_t anchor, std::int32_t count) {
  BagListing listing;
  listing.count = count;
  for (std::int32_t k = 0; k < count; ++k) {
    BagRecordView record = ReadBagRecord(editor, anchor, k);
    if (CatalogueName(record.id) == nullptr) ++listing.unknown;
    if (k < kListedRecordLimit) listing.records.push_back(std::move(record));
  }
  return listing;
}

// The line that stands for the records left out of a list.
std::string NotListedLine(const BagListing& listing) {
  // An empty string when nothing is left out, so callers can append it unconditionally. For
  // example, 1 left out gives "  ... 1 more record not listed (at most 1000 are)".
  if (listing.NotListed() == 0) return std::string();
  return "  ... " + std::to_string(listing.NotListed()) + (listing.NotListed() == 1 ? " more record" : " more records") +
         " not listed (at most " +
         std::to_string(kListedRecordLimit) + " are)\n";
}

// The JSON member that says how many records a list leaves out, after a comma; none when it lists all.
std::string NotListedJson(const char* member, const BagListing& listing) {
  // For example, member "notListed" with 500 left out gives ", \"notListed\": 500", which callers
  // append straight after the preceding JSON value.
  if (listing.NotListed() == 0) return std::string();
  return std::string(", \"") + member + "\": " + std::to_string(listing.NotListed());
}

// A record as show lists it: its place in the bag, its index, its id and the catalogue's
// name of the id.
std::string RecordLine(std::size_t place, const BagRecordView& record) {
  const char* catalogueName = CatalogueName(record.id);
  // The buffer holds the two-space indent, the place padded to at least four columns (a size_t has
  // at most 20 digits), two spaces and the terminating zero. Place 7 prints as "     7  ".
  char line[32];
  std::snprintf(line, sizeof line, "  %4zu  ", place);
  // An index the file cut off prints as "index ?". The id passes through TerminalText after
  // conversion to UTF-8, while the catalogue name is converted but not passed through
  // TerminalText.
  return line + (record.hasIndex ? "index " + std::to_string(record.index) : std::string("index ?")) + "  " +
         TerminalText(Utf8FromGbk(record.id)) + "  " + (catalogueName != nullptr ? Utf8FromGbk(catalogueName) : "unknown id") + "\n";
}

// Lowercase hex with a 0x prefix: 162 prints as "0xa2". The buffer of 24 bytes holds the prefix,
// up to 16 digits and the terminating zero.
std::string Hex(std::int64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<long long>(value));
  return text;
}

// offsetText in kSaveFields is hex without a prefix, so "0x" is prepended before parsing. The cast
// through uint32 keeps the result within 0..4294967295, so the sums with kSaveFieldWidth in
// ShowOne and RunSet cannot overflow an int64.
std::int64_t FieldOffset(int field) {
  return static_cast<std::uint32_t>(ParseHexText((std::string("0x") + kSaveFields[field].offsetText).c_str()));
}

// Read-write, and only once the backup is on disk: nothing is changed without it. The
// callers have read the save and found the change possible; a save that cannot be opened
// for writing is refused here before the backup is made, so the last backup stays.
Failure OpenForChange(const CommandRequest& request, const std::string& path, const SaveSnapshot& read,
                      SaveEditor& editor, std::string* backup) {
  const std::string& save = request.operands[0];
  std::string backupFolder, problem;
  // The backup folder comes from the request's options. When it cannot be resolved,
  // BackupFolderOf's own problem text is the whole message.
  if (!BackupFolderOf(request, &backupFolder, &problem)) return Fail(problem);
  // Only kOther lets the edit go on: any specific reason for refusing a read-write open stops it
  // here, before OpenSave makes a backup.
  FileErrorKind writable = WhyOpenFails(path, kOpenToReadWrite);
  if (writable != FileErrorKind::kOther) return Fail("cannot open " + save + ": " + FileErrorText(writable));
  // The folder is checked before OpenSave so a folder problem is reported without a partly made
  // backup in it.
  std::string folderProblem = BackupFolderProblem(backupFolder);
  if (!folderProblem.empty()) {
    // The folder is named as the user typed it when one was given. Otherwise the resolved system
    // path is converted back to UTF-8.
    std::string named = request.hasBackupFolder ? request.backupFolder : Utf8FromSystemPath(backupFolder);
    return Fail("cannot back up " + save + " to " + named + ": " + folderProblem +
                "; the save was left unchanged");
  }
  // OpenSave makes the backup in this folder, so it must be set before the open.
  editor.backupFolder = backupFolder;
  OpenSaveResult opened = OpenSave(editor, path.c_str());
  FileErrorKind backupError = LastFileError();  // the copy and its flush come last
  // The checks run in this order: too large, busy, not opened, then the backup-specific refusals
  // (linked folder, reserved name, file in a folder's place), then the generic backup failure.
  // Each message says the save was left unchanged.
  if (opened.tooLarge) return Fail(TooLargeText(save));
  // Busy returns kStatusBusy, not kStatusFailed, so scripts can tell another edit is running and
  // retry.
  if (opened.interrupted == InterruptedEdit::kBusy) return Failure{kStatusBusy, AnotherEditRunningText(save)};
  if (!opened.opened) return Fail(CannotOpen(save, path, kOpenToReadWrite));
  if (!opened.linkedFolder.empty()) return Fail("cannot back up " + save + ": " + LinkedFolderText(opened.linkedFolder) +
                                                "; the save was left unchanged");
  if (!opened.reservedName.empty()) {
    return Fail("cannot back up " + save + ": its backup name \"" + Utf8FromSystemPath(opened.reservedName) +
                "\" is a folder the backup folder keeps for itself; rename the save or copy it under another name; "
                "the save was left unchanged");
  }
  if (!opened.fileForFolder.empty()) {
    return Fail("cannot back up " + save + ": " + FileForFolderText(opened.fileForFolder) + "; the save was left unchanged");
  }
  if (!opened.backupMade) {
    // The copy's own name is not to blame when a folder it passes through refused.
    std::string unwritable = UnwritableBackupFolderText(backupFolder);
    if (!unwritable.empty()) return Fail("cannot back up " + save + ": " + unwritable + "; the save was left unchanged");
    // An empty backupPath means no usable file name could be formed. Otherwise the path is shown
    // with the error saved right after OpenSave.
    std::string where = opened.backupPath.empty()
                            ? std::string("the backup folder (no usable file name)")
                            : Utf8FromSystemPath(opened.backupPath) + ": " + FileErrorText(backupError);
    return Fail("cannot back up " + save + " to " + where + "; the save was left unchanged");
  }
  *backup = Utf8FromSystemPath(opened.backupPath);
  // The edit checks the save against what the plan was made from, not the open just now.
  editor.opened = read;
  return Failure();
}

// Used when SaveFields or AddItems finds the file differs from the snapshot of the planning read.
// The message tells the user nothing was written and to run the command again.
std::string ChangedSinceReadText(const std::string& save) {
  return save + " was changed by another program after it was read; nothing was written; run the command again";
}

// The read that plans a change also notes the save, for the change to check it is still that.
Failure TakeReadSnapshot(const std::string& save, SaveEditor& editor, SaveSnapshot* read) {
  // On success the snapshot is whatever TakeSnapshot left in editor.opened. It is copied out so it
  // survives the session that took it.
  if (!TakeSnapshot(editor)) return Fail("cannot read " + save + ": " + FileErrorText(LastFileError()) + "; nothing changed");
  *read = editor.opened;
  return Failure();
}

// --- show -------------------------------------------------------------------------

// One save as show prints it; the failure says why it could not be read whole.
Failure ShowOne(const CommandRequest& request, const std::string& save, std::string* text) {
  std::string path;
  // The UTF-8 name is turned into a system path first. A name the conversion cannot hold is
  // refused before any session is created.
  if (!SystemPathFromUtf8(save, &path)) return Fail("cannot open " + save + ": its name has characters code page 936 cannot hold, and it has no short name");
  // The session closes the save when ShowOne returns, on every path, including the early return
  // after a failed open.
  EditorSession session;
  Failure opened = OpenForReading(save, path, session.editor);
  if (opened.Failed()) return opened;
  // The fields are loaded before the file length is checked. A field past the end is still loaded
  // here, but its value is replaced by none through beyondEnd below.
  std::array<LoadedField, kSaveFieldCount> fields = LoadFields(session.editor);
  BagAnchorSearch search = SearchBagAnchor(session.editor);
  // The search error is captured at once because CountBagRecords runs next and may change
  // LastFileError. The count error is captured the same way right after its call.
  FileErrorKind searchError = LastFileError();
  bool countReadFailed = false;
  std::int32_t count = CountBagRecords(session.editor, search.anchor, &countReadFailed);
  FileErrorKind countError = LastFileError();
  BagListing listing = ListRecords(session.editor, search.anchor, count);
  // A field the file does not wholly hold has no value: it is shown as none, never as 0.
  const std::int64_t length = FileLength(session.editor.saveFile);
  std::array<bool, kSaveFieldCount> beyondEnd{};
  std::vector<std::string> cut;
  for (int i = 0; i < kSaveFieldCount; ++i) {
    // A field of kSaveFieldWidth bytes at offset o needs a length of at least o + width. Money at
    // 162 with width 4 needs 166 bytes, so a file of 165 bytes marks it. An unknown length
    // (negative) marks no field.
    beyondEnd[i] = length >= 0 && FieldOffset(i) + kSaveFieldWidth > length;
    if (beyondEnd[i]) cut.push_back(kSaveFields[i].name);
  }
  // Only one failure is reported, chosen by precedence: fields beyond the end, then an unreadable
  // file during the search, then a failed count read, then a missing bag.
  Failure failure;
  if (!cut.empty()) {
    std::string named = cut[0];
    // Names are joined with commas and a final "and". ["level3","level4"] gives "level3 and
    // level4", and three names give "a, b and c".
    for (std::size_t k = 1; k < cut.size(); ++k) named += (k + 1 == cut.size() ? " and " : ", ") + cut[k];
    failure = Fail(named + (cut.size() == 1 ? " lies" : " lie") + " beyond the end of " + save + " (" +
                   std::to_string(length) + " bytes), shown as none");
  } else if (!search.readWholeFile) {
    failure = Fail("cannot read " + save + ": " + FileErrorText(searchError));
  } else if (countReadFailed) {
    failure = Fail("cannot read " + save + ": " + FileErrorText(countError));
  } else if (search.anchor == kNoBagAnchor) {
    failure = Fail(save + " has no bag (fewer than four end-of-list markers)");
  }

  // In JSON a field beyond the end has a null text and notJoined false. The bag is null when no
  // anchor was found and a list otherwise, so no bag is told apart from an empty one.
  if (request.Has(kOptionJson)) {
    *text += "{\n  \"save\": " + JsonText(save) + ",\n  \"fields\": [\n";
    for (int i = 0; i < kSaveFieldCount; ++i) {
      *text += std::string("    {\"name\": \"") + kSaveFields[i].name +
               "\", \"text\": " + (beyondEnd[i] ? std::string("null") : JsonText(Utf8FromGbk(fields[i].text))) +
               ", \"notJoined\": " + (fields[i].notJoined && !beyondEnd[i] ? "true" : "false") +
               (i + 1 < kSaveFieldCount ? "},\n" : "}\n");
    }
    // No bag is null, told apart from an empty bag; the failure is the error member.
    *text += "  ],\n  \"bag\": " +
             (search.anchor == kNoBagAnchor ? std::string("null") : RecordsJson(listing.records, "  "));
    *text += NotListedJson("notListed", listing);
    if (failure.Failed()) *text += ",\n  \"error\": " + JsonText(failure.message);
    *text += "\n}";
  } else {
    for (int i = 0; i < kSaveFieldCount; ++i) {
      char name[16];
      // The field name is left-aligned and padded to eight columns plus a space, so the values
      // line up under "bag      ".
      std::snprintf(name, sizeof name, "%-8s ", kSaveFields[i].name);
      if (beyondEnd[i]) {
        *text += name + std::string("none (beyond the end of the file)\n");
        continue;
      }
      *text += name + TerminalText(Utf8FromGbk(fields[i].text)) + (fields[i].notJoined ? "  (not joined yet)\n" : "\n");
    }
    *text += search.anchor == kNoBagAnchor
                 ? std::string("bag      none\n")
                 : "bag      " + std::to_string(count) + (count == 1 ? " record\n" : " records\n");
    // Places count from 0 in file order and cover the listed records only. NotListedLine then
    // accounts for the rest.
    for (std::size_t k = 0; k < listing.records.size(); ++k) *text += RecordLine(k, listing.records[k]);
    *text += NotListedLine(listing);
  }
  // The failure is returned even when text was produced, so a partly read save both prints its
  // report and complains.
  return failure;
}

}  // namespace

std::string ShowHelp() {
  return "  show SAVE... [--json]\n"
         "      Prints the money, the four levels and the bag's records with their\n"
         "      catalogue names (\"unknown id\" for an id the catalogue lacks). A level of\n"
         "      the second, third or fourth character outside 0..99 means that character\n"
         "      has not joined yet and shows as " +
         Utf8FromGbk(kNotJoinedText) +
         ".\n"
         "      Opens the save read-only and makes no backup. Several saves are printed\n"
         "      one after the other, each under its name. With --json each save is one\n"
         "      object (several saves: an array of them):\n"
         "        {\"save\": \"Save001.bin\",\n"
         "         \"fields\": [{\"name\": \"money\", \"text\": \"12345\", \"notJoined\": false}, ...],\n"
         "         \"bag\": [{\"index\": 13, \"id\": \"E0002061\", \"name\": \"...\"}, ...]}\n"
         "      fields: money, level1, level2, level3, level4 in this order; bag: the\n"
         "      records in file order (an index or id the file cuts off is null, and so is\n"
         "      the name of an id the catalogue lacks). A field the file is too short to\n"
         "      hold shows as none (in JSON its text is null) with an error, exit status 1.\n"
         "      A save without a bag has \"bag\": null and an \"error\" member, as has a\n"
         "      save that could not be read; a save that could not be opened is\n"
         "      {\"save\": ..., \"error\": MESSAGE}. A FIFO or a device is refused as not\n"
         "      a regular file. At most " +
         std::to_string(kListedRecordLimit) +
         " records are listed; the\n"
         "      rest are counted (\"... N more records not listed\", in JSON \"notListed\": N).\n";
}

// Every operand is shown, even after a failure. The status returned is that of the last save that
// failed, or kStatusDone when none did.
int ShowCommand(const CommandRequest& request, std::string* out, std::string* error) {
  bool json = request.Has(kOptionJson);
  bool several = request.operands.size() > 1;
  int status = kStatusDone;
  std::string text;
  for (std::size_t i = 0; i < request.operands.size(); ++i) {
    const std::string& save = request.operands[i];
    std::string one;
    Failure failure = ShowOne(request, save, &one);
    if (failure.Failed()) {
      Complain(error, failure.message);
      status = failure.status;
    }
    // A save that could not be opened prints only its error.
    if (one.empty() && json)
      one = "{\"save\": " + JsonText(save) + ", \"error\": " + JsonText(failure.message) + "}";
    // In text mode a save that produced no output is skipped entirely, and its complaint appears
    // only on error.
    if (one.empty()) continue;
    if (json) {
      // With several saves in JSON, the first object opens an array with "[\n", later ones are
      // preceded by ",\n", and the array is closed after the loop. A single save is printed as one
      // object followed by a newline.
      text += several ? (text.empty() ? "[\n" : ",\n") + one : one + "\n";
    } else {
      // With several saves in text mode, each report is headed by "save     NAME" and separated
      // from the one before by a blank line.
      text += several ? (text.empty() ? "" : "\n") + ("save     " + TerminalText(save) + "\n") + one : one;
    }
  }
  if (json && several) text += "\n]\n";
  *out += text;
  return status;
}

// --- set --------------------------------------------------------------------------

namespace {

// What the four bytes of a field hold, read as signed or as unsigned.
constexpr std::int64_t kFieldLowest = -2147483648LL;
constexpr std::int64_t kFieldHighest = 4294967295LL;

// Serves both as the refusal reason for an out-of-range level under the strict reading and as the
// note for one stored as typed. SetHelp repeats it.
const char kLevelReason[] = "a level outside 0..99 makes the game treat the character as not joined";

// What set will do with one field given on the command line.
struct FieldPlan {
  // Set by PlanField only. A plan for a field not given stays default-constructed, and RunSet
  // skips it.
  bool given = false;
  std::string storedText;  // GBK, as SaveFields takes it
  bool keeps = false;      // the unchecked reading keeps the field (an empty text or 人物未出场)
  std::int64_t value = 0;  // the value stored, as typed
  std::string forcedNote;  // why the value needed --force
  std::string note;        // what a value stored as typed means to the game
};

// Two readings. With --as-typed the text is converted to GBK and never refused for its range: at
// most a note is attached. Otherwise ReadWholeNumber must accept the text, and the range is
// enforced unless --force is given. A false return leaves the problem text for a usage error.
bool PlanField(const CommandRequest& request, int field, FieldPlan* plan, std::string* problem) {
  const std::string& text = request.fieldTexts[field];
  std::string option = std::string("--") + kSaveFields[field].name;
  plan->given = true;
  if (request.Has(kOptionAsTyped)) {
    if (!GbkFromUtf8(text, &plan->storedText)) {
      *problem = "the text of " + option + " is not UTF-8 that code page 936 holds";
      return false;
    }
    // An empty text or the not-joined text leaves the field's bytes alone, so RunSet writes
    // nothing for it.
    plan->keeps = plan->storedText.empty() || plan->storedText == kNotJoinedText;
    // value is what ToInteger makes of the GBK text. It feeds the range note and NewFieldText,
    // while storedText stays the text as typed for SaveFields to read itself.
    plan->value = ToInteger(plan->storedText.c_str());
    // Only a field with hasRangeRule gets the note. A kept field gets none, as it is not written.
    if (!plan->keeps && kSaveFields[field].hasRangeRule && (plan->value < kLowestLevel || plan->value > kHighestLevel))
      plan->note = kLevelReason;
    return true;
  }
  std::int64_t value = 0;
  if (!ReadWholeNumber(text, &value)) {
    *problem = option + " \"" + text + "\": not a whole decimal number; --as-typed stores it unchecked";
    return false;
  }
  // Field 0 is money and every other field is a level, so level1 has the same range as the others
  // but without the not-joined reason.
  bool isLevel = field > 0;
  std::int64_t highest = isLevel ? kHighestLevel : kLargestMoney;
  // For example, --level2 150 without --force is refused with kLevelReason, and --level1 150 with
  // "a level runs from 0 to 99". Money from 0 to 2147483647 passes.
  if (value < 0 || value > highest) {
    std::string reason =
        isLevel ? (kSaveFields[field].hasRangeRule ? std::string(kLevelReason) : "a level runs from 0 to 99")
                : "money runs from 0 to 2147483647";
    if (!request.Has(kOptionForce)) {
      *problem = option + " \"" + text + "\": " + reason + "; --force stores it anyway";
      return false;
    }
    // With --force, -5 and 4294967295 are accepted, while -2147483649 and 4294967296 are refused
    // because no four bytes hold them.
    if (value < kFieldLowest || value > kFieldHighest) {
      *problem = option + " \"" + text + "\": does not fit the field's four bytes, even with --force";
      return false;
    }
    plan->forcedNote = reason;
  }
  plan->value = value;
  // Under the strict reading the stored text is the plain decimal of the checked value, so "+0099"
  // or full-width digits become "99".
  plan->storedText = std::to_string(value);
  return true;
}

// The new value as show's numbers: the four bytes read as signed.
std::string NewFieldText(const FieldPlan& plan) {
  // The low 32 bits of value are read as signed, as show would print them. 99 stays 99, 4294967295
  // becomes -1, and 2147483648 becomes -2147483648.
  return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(plan.value)));
}

// One field to be written: its offset, the text the save held at the planning read, the new text
// from NewFieldText, and the notes carried over from its plan.
struct FieldChange {
  int field;
  std::int64_t offset;
  std::string old, now;
  std::string forcedNote;
  std::string note;
};

struct SetReport {
  std::string save;
  bool dryRun = false;
  std::string backup;   // UTF-8; empty when none was made
  std::string changes;  // JSON array members
  std::string lines;    // the same in words
  // Stays -1 when the save could not be measured. LengthJson prints null then.
  std::int64_t length = -1;
  // True when the plans left no field to write, because none was given or every one given keeps
  // its bytes.
  bool nothingToStore = false;
};

// A negative before means the length was never read, so the whole member is null rather than a
// pair of numbers.
std::string LengthJson(std::int64_t before, std::int64_t after) {
  if (before < 0) return "null";
  return "{\"before\": " + std::to_string(before) + ", \"after\": " + std::to_string(after) + "}";
}

// Failed wins over nothing stored, which wins over done. The error member is null unless the
// failure is set.
std::string OutcomeJson(const Failure& failure, bool nothingStored = false) {
  const char* outcome = failure.Failed() ? "\"failed\"" : nothingStored ? "\"nothing stored\"" : "\"done\"";
  return std::string("\"outcome\": ") + outcome +
         ", \"error\": " + (failure.Failed() ? JsonText(failure.message) : std::string("null"));
}

std::string BackupJson(const std::string& backup) { return backup.empty() ? "null" : JsonText(backup); }

// Appends the same change twice, in words and as a JSON member. For example, "stored money: 12345
// -> 99999 (4 bytes at 0xa2)". A comma separates JSON members after the first.
void ReportChange(const FieldChange& change, bool dryRun, SetReport* report) {
  const char* name = kSaveFields[change.field].name;
  report->lines += std::string(dryRun ? "would store " : "stored ") + name + ": " + TerminalText(change.old) + " -> " + TerminalText(change.now) +
                   " (" + std::to_string(kSaveFieldWidth) + " bytes at " + Hex(change.offset) + ")\n";
  if (!change.forcedNote.empty()) report->lines += "  forced: " + change.forcedNote + "\n";
  if (!change.note.empty()) report->lines += "  note: " + change.note + "\n";
  if (!report->changes.empty()) report->changes += ",\n";
  report->changes += std::string("    {\"field\": \"") + name + "\", \"at\": " + std::to_string(change.offset) +
                     ", \"size\": " + std::to_string(kSaveFieldWidth) + ", \"old\": " + JsonText(change.old) +
                     ", \"new\": " + JsonText(change.now) +
                     ", \"forced\": " + (change.forcedNote.empty() ? "false" : "true") +
                     ", \"note\": " + (change.note.empty() ? std::string("null") : JsonText(change.note)) + "}";
}

// Reads the save and checks every field before anything is backed up or written: a
// refusal leaves the save and the last backup as they were. Then, unless it is a dry run
// or nothing is to be stored, backs up and writes.
Failure RunSet(const CommandRequest& request, const std::array<FieldPlan, kSaveFieldCount>& plans, SetReport* report) {
  const std::string& save = request.operands[0];
  std::string path;
  if (!SystemPathFromUtf8(save, &path)) return Fail("cannot open " + save + ": its name has characters code page 936 cannot hold, and it has no short name");
  // An empty text tells SaveFields to keep a field. The pointers point into the plans' storedText,
  // which the caller owns for the whole call.
  std::array<const char*, kSaveFieldCount> texts{};
  std::vector<FieldChange> changes;
  SaveSnapshot read;
  {
    // The read-only session is closed at the end of this block, before the read-write session for
    // the change opens.
    EditorSession session;
    SaveEditor& editor = session.editor;
    Failure opened = OpenForReading(save, path, editor);
    if (opened.Failed()) return opened;
    Failure snapshot = TakeReadSnapshot(save, editor, &read);
    if (snapshot.Failed()) return snapshot;
    report->length = FileLength(editor.saveFile);
    // Without a length, no field can be checked against the end of the file, so the set stops here
    // before any backup.
    if (report->length < 0) return Fail("cannot read " + save + ": " + FileErrorText(LastFileError()));
    for (int i = 0; i < kSaveFieldCount; ++i) {
      const FieldPlan& plan = plans[static_cast<std::size_t>(i)];
      texts[i] = "";
      if (!plan.given || plan.keeps) continue;
      texts[i] = plan.storedText.c_str();
      std::int64_t offset = FieldOffset(i);
      // One field beyond the end refuses the whole set before any backup, even when other fields
      // would fit.
      if (offset + kSaveFieldWidth > report->length) {
        return Fail(std::string(kSaveFields[i].name) + " lies beyond the end of " + save + " (" +
                    std::to_string(report->length) + " bytes), so no field was written");
      }
      // The old text is read from the save now, so the report shows what was there when the change
      // was planned.
      changes.push_back(FieldChange{i, offset, ReadSaveField(editor, kSaveFields[i].offsetText, kSaveFieldWidth),
                                    NewFieldText(plan), plan.forcedNote, plan.note});
    }
  }
  report->nothingToStore = changes.empty();
  // A dry run, or a set with nothing to write, reports the changes as "would store" and returns
  // success without opening the save for writing or making a backup.
  if (report->dryRun || report->nothingToStore) {
    for (const FieldChange& change : changes) ReportChange(change, true, report);
    return Failure();
  }

  EditorSession session;
  SaveEditor& editor = session.editor;
  // The snapshot from the planning read goes to OpenForChange so SaveFields compares the file
  // against the state the plan was made from.
  Failure opened = OpenForChange(request, path, read, editor, &report->backup);
  if (opened.Failed()) return opened;
  SaveFieldsResult result = SaveFields(editor, texts);
  // Busy, changed on disk and journal failure are checked first. In each, the messages state that
  // nothing was written.
  if (result.busy) return Failure{kStatusBusy, AnotherEditRunningText(save)};
  if (result.changedOnDisk) return Fail(ChangedSinceReadText(save));
  if (result.journalFailed) {
    return Fail("cannot write the journal that guards the change in " + Utf8FromSystemPath(BackupFolderOf(editor)) +
                "; " + save + " is unchanged");
  }
  // Only fields reported as written are listed, so after a failure partway the report still
  // matches the file.
  for (const FieldChange& change : changes) {
    if (result.fields[change.field] == FieldWrite::kWritten) ReportChange(change, false, report);
  }
  // Standard output stays empty on failure: the complaint names the backup when it is needed.
  std::string state = result.saveDamaged ? "; the save could not be put back: restore it from " + report->backup
                                         : "; the save is as it was";
  // The first field in field order with a write problem decides the failure. kFailed carries the
  // saved-or-damaged state, kOutsideFile names the fields that were stored anyway, and kNoSave
  // means the save was closed.
  for (int i = 0; i < kSaveFieldCount; ++i) {
    if (result.fields[i] == FieldWrite::kFailed) {
      return Fail("cannot write " + std::string(kSaveFields[i].name) + " to " + save + ": " +
                  FileErrorText(LastFileError()) + state);
    }
    if (result.fields[i] == FieldWrite::kOutsideFile) {
      std::string stored;
      // For example, money and level1 written before level4 was found cut short gives "; stored:
      // money, level1".
      for (const FieldChange& change : changes) {
        if (result.fields[change.field] != FieldWrite::kWritten) continue;
        stored += std::string(stored.empty() ? "" : ", ") + kSaveFields[change.field].name;
      }
      return Fail(std::string(kSaveFields[i].name) + " lies beyond the end of " + save +
                  " (it was cut short after it was read) and was not written" +
                  (stored.empty() ? std::string() : "; stored: " + stored));
    }
    if (result.fields[i] == FieldWrite::kNoSave) return Fail("cannot write " + save + ": it was closed on the way");
  }
  return Failure();
}

}  // namespace

std::string SetHelp() {
  return "  set SAVE [--money N] [--level1 N] [--level2 N] [--level3 N] [--level4 N]\n"
         "      [--force] [--as-typed] [--dry-run] [--json]\n"
         "      Backs the save up, stores the given values and closes it; fields not\n"
         "      given keep their bytes. A value is a whole decimal number: an optional\n"
         "      sign, then ASCII or full-width digits, nothing else. Money runs from 0 to\n"
         "      2147483647 and a level from 0 to 99, as\n"
         "      " +
         std::string(kLevelReason) +
         ".\n"
         "      --force stores a value outside that range anyway (down to -2147483648,\n"
         "      up to 4294967295) and says so. Anything else is a usage error (exit\n"
         "      status 2) naming the option and the text.\n"
         "      --as-typed stores each text unchecked, as the editor's first versions\n"
         "      read a box (the window now refuses what the strict reading refuses):\n"
         "      leading spaces skipped, an optional sign, then decimal digits up to the\n"
         "      first other character (full-width digits count), wrapping modulo 2^32; a text\n"
         "      without digits stores 0, an empty text and " +
         Utf8FromGbk(kNotJoinedText) +
         " keep the field.\n"
         "      A level of the second, third or fourth character stored as typed outside\n"
         "      0..99 is noted, as the character then counts as not joined.\n"
         "      set without a field is a usage error. The save is read and every field\n"
         "      checked before the backup is made: when a field lies beyond the end of the\n"
         "      file no field is written and no backup made; when every field given keeps\n"
         "      its value nothing is stored and no backup made (outcome \"nothing stored\").\n"
         "      Prints each field stored as \"stored NAME: OLD -> NEW (4 bytes at OFFSET)\".\n"
         "      --dry-run prints what would be stored and changes nothing, not even the\n"
         "      backup. --json prints one object instead:\n"
         "        {\"save\": ..., \"dryRun\": false, \"backup\": PATH or null,\n"
         "         \"changes\": [{\"field\": \"money\", \"at\": 162, \"size\": 4, \"old\": \"12345\",\n"
         "                      \"new\": \"99999\", \"forced\": false, \"note\": null or why},\n"
         "                     ...],\n"
         "         \"length\": {\"before\": N, \"after\": N},\n"
         "         \"outcome\": \"done\", \"nothing stored\" or \"failed\",\n"
         "         \"error\": null or the message}\n";
}

// The fields are checked before the save is touched. Any problem is a usage error with
// kStatusUsage, and RunSet runs only when every given field has a plan.
int SetCommand(const CommandRequest& request, std::string* out, std::string* error) {
  if (!request.Has(kOptionFields))
    return UsageError(request, "set needs a field to store (--money, --level1 .. --level4)", out, error);
  std::array<FieldPlan, kSaveFieldCount> plans;
  for (int i = 0; i < kSaveFieldCount; ++i) {
    std::string problem;
    if (request.fieldGiven[i] && !PlanField(request, i, &plans[static_cast<std::size_t>(i)], &problem)) {
      Complain(error, problem);
      // In JSON mode a usage problem also prints a one-member object, so standard output always
      // holds a JSON object.
      if (request.Has(kOptionJson)) *out += "{\"error\": " + JsonText(problem) + "}\n";
      return kStatusUsage;
    }
  }
  SetReport report;
  report.save = request.operands[0];
  report.dryRun = request.Has(kOptionDryRun);
  Failure failure = RunSet(request, plans, &report);
  // The JSON object is printed even on failure, with whatever the report holds by then. Length
  // shows the same number as before and after, since writing fields never changes the file's
  // length.
  if (request.Has(kOptionJson)) {
    *out += "{\n  \"save\": " + JsonText(report.save) + ",\n  \"dryRun\": " + (report.dryRun ? "true" : "false") +
            ",\n  \"backup\": " + BackupJson(report.backup) + ",\n  \"changes\": [" +
            (report.changes.empty() ? "]" : "\n" + report.changes + "\n  ]") +
            ",\n  \"length\": " + LengthJson(report.length, report.length) + ",\n  " + OutcomeJson(failure, report.nothingToStore) +
            "\n}\n";
  } else if (!failure.Failed()) {
    // A failure prints only its complaint, which says what state the save is in.
    if (report.dryRun) *out += "dry run: " + TerminalText(report.save) + " and the backup folder are left as they are\n";
    // backup is set only when OpenForChange made one, so a dry run or a set with nothing to store
    // prints no backup line.
    if (!report.backup.empty()) *out += "backed up to " + TerminalText(report.backup) + "\n";
    *out += report.lines;
    if (report.nothingToStore) *out += "nothing stored: every field given keeps its value (no backup made)\n";
    // A preview says what the file's length becomes, as items does; fields never change it.
    if (report.dryRun) *out += "length " + std::to_string(report.length) + " (unchanged)\n";
  }
  // The complaint goes to error in both modes, and the return value is the failure's status,
  // kStatusDone on success.
  if (failure.Failed()) Complain(error, failure.message);
  return failure.status;
}

// --- items ------------------------------------------------------------------------

namespace {

// Rows are whole decimal numbers 0 to 13, read as set reads its values. The bag holds a
// row once, so a row named twice is a mistake, not a count.
bool ParseRows(const std::vector<std::string>& operands, std::array<bool, kItemCount>* selected, std::string* problem) {
  // operands[0] is the save, so rows are read from index 1 on. With no row given, every entry
  // stays false and the bag will be emptied.
  selected->fill(false);
  for (std::size_t i = 1; i < operands.size(); ++i) {
    const std::string& text = operands[i];
    std::int64_t row = 0;
    // ReadWholeNumber takes the same texts set accepts, full-width digits included. "14", "-1" and
    // "3a" are all refused with the same message.
    if (!ReadWholeNumber(text, &row) || row < 0 || row >= kItemCount) {
      *problem = "a row is a number from 0 to 13, not " + text;
      return false;
    }
    if ((*selected)[static_cast<std::size_t>(row)]) {
      *problem = "row " + std::to_string(row) + " is given twice";
      return false;
    }
    (*selected)[static_cast<std::size_t>(row)] = true;
  }
  return true;
}

// at, lengthBefore and lengthAfter stay -1 until the plan completes. The JSON then prints null for
// bytes and length.
struct ItemsReport {
  std::string backup;
  BagListing before;
  std::vector<BagRecordView> after;
  std::int64_t at = -1, removed = 0, inserted = 0;
  std::int64_t lengthBefore = -1, lengthAfter = -1;
};

// The records under a heading, as show lists them.
std::string RecordList(const char* heading, const BagListing& listing) {
  // The heading counts the whole bag, while the lines cover only the listed records, followed by
  // the line for those left out.
  std::int32_t count = listing.count;
  std::string text = std::string("  ") + heading + ": " + std::to_string(count) + (count == 1 ? " record\n" : " records\n");
  for (std::size_t k = 0; k < listing.records.size(); ++k) text += RecordLine(k, listing.records[k]);
  return text + NotListedLine(listing);
}

// Reads the save and plans the new bag before anything is backed up or written: a
// refusal leaves the save and the last backup as they were.
Failure RunItems(const CommandRequest& request, const std::array<bool, kItemCount>& selected, ItemsReport* report) {
  const std::string& save = request.operands[0];
  bool dryRun = request.Has(kOptionDryRun);
  std::string path;
  if (!SystemPathFromUtf8(save, &path)) return Fail("cannot open " + save + ": its name has characters code page 936 cannot hold, and it has no short name");
  SaveSnapshot read;
  {
    EditorSession session;
    SaveEditor& editor = session.editor;
    Failure opened = OpenForReading(save, path, editor);
    if (opened.Failed()) return opened;
    Failure snapshot = TakeReadSnapshot(save, editor, &read);
    if (snapshot.Failed()) return snapshot;
    // The anchor search reads the whole file. A failed read, a missing bag or a failed count each
    // refuse before any backup.
    BagAnchorSearch search = SearchBagAnchor(editor);
    if (!search.readWholeFile)
      return Fail("cannot read " + save + ": " + FileErrorText(LastFileError()) + "; nothing changed");
    if (search.anchor == kNoBagAnchor)
      return Fail(save + " has no bag (fewer than four end-of-list markers); nothing changed");
    bool countReadFailed = false;
    std::int32_t count = CountBagRecords(editor, search.anchor, &countReadFailed);
    if (countReadFailed)
      return Fail("cannot read " + save + ": " + FileErrorText(LastFileError()) + "; nothing changed");
    report->lengthBefore = FileLength(editor.saveFile);
    if (report->lengthBefore < 0)
      return Fail("cannot read " + save + ": " + FileErrorText(LastFileError()) + "; nothing changed");
    report->before = ListRecords(editor, search.anchor, count);
    // Records are written from the zero byte that ends the string before the bag, and the
    // last one's own ending zero is the byte after the old bag: without that byte the file
    // would end inside a record.
    std::int64_t bagEnd = search.anchor + std::int64_t{count} * kBagRecordSize;
    // With anchor A and n records of kBagRecordSize bytes, the old bag ends at A + n × size. A
    // file no longer than that lacks the byte after the bag and is refused.
    if (report->lengthBefore <= bagEnd)
      return Fail("the bag of " + save + " runs to the end of the file, cut off inside a record; nothing changed");
    // Rows are taken from highest to lowest, so rows 2 and 5 give an after list of row 5 then row
    // 2. Each new record has its index set to the row and its id from CatalogueId.
    for (int row = kItemCount - 1; row >= 0; --row) {
      if (!selected[static_cast<std::size_t>(row)]) continue;
      report->after.push_back(BagRecordView{true, row, CatalogueId(row)});
    }
    report->at = search.anchor;
    report->removed = std::int64_t{count} * kBagRecordSize;
    report->inserted = static_cast<std::int64_t>(report->after.size()) * kBagRecordSize;
    // For example, replacing three records with two shrinks the file by one kBagRecordSize, and an
    // empty row list removes all n × size bytes.
    report->lengthAfter = report->lengthBefore - report->removed + report->inserted;
    // Offsets are 32-bit: the splice would refuse the result only after the backup, and
    // without a reason from the system.
    if (report->lengthAfter > std::numeric_limits<std::int32_t>::max())
      return Fail("cannot write " + save + ": " + FileErrorText(FileErrorKind::kFileTooLarge) + " (it would grow to " +
                  std::to_string(report->lengthAfter) + " bytes; a save must be under 2 GiB); nothing changed");
  }
  // A dry run stops once the report is planned, leaving the save and the backup folder untouched.
  if (dryRun) return Failure();

  EditorSession session;
  SaveEditor& editor = session.editor;
  Failure opened = OpenForChange(request, path, read, editor, &report->backup);
  if (opened.Failed()) return opened;
  // Each result of AddItems maps to its own message. Busy keeps kStatusBusy, and the message says
  // whether the save was left as it was.
  switch (AddItems(editor, selected)) {
    case AddItemsResult::kBusy:
      return Failure{kStatusBusy, AnotherEditRunningText(save)};
    case AddItemsResult::kChangedOnDisk:
      return Fail(ChangedSinceReadText(save));
    case AddItemsResult::kTooLarge:
      return Fail("cannot write " + save + ": " + FileErrorText(FileErrorKind::kFileTooLarge) +
                  " (a save must stay under 2 GiB); nothing changed");
    case AddItemsResult::kDone:
      return Failure();
    case AddItemsResult::kNoSave:
      return Fail("cannot write " + save + ": it was closed on the way; the save is as it was");
    case AddItemsResult::kNoBagAnchor:
      return Fail(save + " has no bag (fewer than four end-of-list markers); nothing changed");
    case AddItemsResult::kBagCut:
      return Fail("the bag of " + save + " runs to the end of the file, cut off inside a record; nothing changed");
    case AddItemsResult::kReadFailed:
      return Fail("cannot read " + save + ": " + FileErrorText(LastFileError()) + "; nothing changed");
    case AddItemsResult::kWriteFailed:
      return Fail("cannot write " + save + ": " + FileErrorText(LastFileError()) + "; the save is as it was");
    case AddItemsResult::kJournalFailed:
      return Fail("cannot write the journal that guards the change in " + Utf8FromSystemPath(BackupFolderOf(editor)) +
                  "; " + save + " is unchanged");
    // A write that failed after the file was changed leaves the switch for the message below,
    // which points the user to the backup.
    case AddItemsResult::kWriteFailedFileChanged:
      break;
  }
  return Fail("cannot write " + save + ": " + FileErrorText(LastFileError()) +
              "; the save could not be put back: restore it from " + report->backup);
}

}  // namespace

std::string ItemsHelp() {
  return "  items SAVE [ROW ...] [--dry-run] [--json]\n"
         "      Backs the save up and replaces the bag's records by one record for each\n"
         "      catalogue row given, the highest row first. No row empties the bag. A row\n"
         "      is read as set reads a value (ASCII or full-width digits); a row given\n"
         "      twice is a usage error. A save without\n"
         "      a bag, or whose bag runs to the end of the file inside a record, is\n"
         "      refused before any backup.\n"
         "      Prints the bag's records before and after as show lists them, how many\n"
         "      records of an id the catalogue lacks are dropped (no row puts them back),\n"
         "      the bytes replaced and the new length; a failure prints only its complaint. --dry-run prints the same\n"
         "      and changes nothing, not even the backup. --json prints one object instead:\n"
         "        {\"save\": ..., \"dryRun\": false, \"backup\": PATH or null,\n"
         "         \"bag\": {\"before\": [RECORD, ...], \"after\": [RECORD, ...]},\n"
         "         \"bytes\": {\"at\": N, \"removed\": N, \"inserted\": N},\n"
         "         \"length\": {\"before\": N, \"after\": N}, \"outcome\": \"done\" or \"failed\",\n"
         "         \"error\": null or the message}\n"
         "      with each RECORD as in show --json.\n";
}

int ItemsCommand(const CommandRequest& request, std::string* out, std::string* error) {
  std::array<bool, kItemCount> selected;
  std::string problem;
  // Bad or repeated rows are a usage error, reported before the save is opened.
  if (!ParseRows(request.operands, &selected, &problem)) return UsageError(request, problem, out, error);
  ItemsReport report;
  bool dryRun = request.Has(kOptionDryRun);
  Failure failure = RunItems(request, selected, &report);
  const std::string& save = request.operands[0];
  if (request.Has(kOptionJson)) {
    // bytes is null when the plan never got as far as the anchor, that is, when RunItems failed
    // before setting at.
    std::string bytes = report.at < 0 ? std::string("null")
                                      : "{\"at\": " + std::to_string(report.at) +
                                            ", \"removed\": " + std::to_string(report.removed) +
                                            ", \"inserted\": " + std::to_string(report.inserted) + "}";
    *out += "{\n  \"save\": " + JsonText(save) + ",\n  \"dryRun\": " + (dryRun ? "true" : "false") +
            ",\n  \"backup\": " + BackupJson(report.backup) +
            ",\n  \"bag\": {\n    \"before\": " + RecordsJson(report.before.records, "    ") +
            NotListedJson("beforeNotListed", report.before) +
            ",\n    \"after\": " + RecordsJson(report.after, "    ") + "\n  },\n  \"bytes\": " + bytes +
            ",\n  \"length\": " + LengthJson(report.lengthBefore, report.lengthAfter) + ",\n  " + OutcomeJson(failure) +
            "\n}\n";
  } else if (!failure.Failed()) {
    // A failure prints only its complaint, which says what state the save is in.
    if (dryRun) *out += "dry run: " + TerminalText(save) + " and the backup folder are left as they are\n";
    if (!report.backup.empty()) *out += "backed up to " + TerminalText(report.backup) + "\n";
    if (report.at >= 0) {
      std::size_t count = report.after.size();
      const char* holds = dryRun ? "the bag would hold " : "the bag now holds ";
      *out += holds + std::to_string(count) + (count == 1 ? " record\n" : " records\n");
      // A BagListing is built from the after records so RecordList can print them as it prints the
      // old bag. Its count equals its size, so no "more records" line follows.
      BagListing after;
      after.records = report.after;
      after.count = static_cast<std::int32_t>(report.after.size());
      *out += RecordList("before", report.before) + RecordList("after", after);
      // Records whose id the catalogue lacks go with the old bag, and no row brings them back.
      std::int64_t unknown = report.before.unknown;
      if (unknown > 0) {
        *out += "  " + std::to_string(unknown) + (unknown == 1 ? " record" : " records") +
                " of an unknown id " + (dryRun ? "would be" : (unknown == 1 ? "was" : "were")) +
                " dropped; no catalogue row puts " + (unknown == 1 ? "it" : "them") + " back\n";
      }
      *out += "  " + std::to_string(report.removed) + " bytes at " + Hex(report.at) + " replaced by " +
              std::to_string(report.inserted) + " bytes; length " + std::to_string(report.lengthBefore) + " -> " +
              std::to_string(report.lengthAfter) + "\n";
    }
  }
  // On failure the text report is skipped and only the complaint is written, while JSON mode has
  // already printed its object.
  if (failure.Failed()) Complain(error, failure.message);
  return failure.status;
}
