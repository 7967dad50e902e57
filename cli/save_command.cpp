#include "cli/save_command.h"

#include <array>
#include <cstdio>

#include "cli/backup_command.h"
#include "cli/text_encoding.h"
#include "editor/save_editor.h"
#include "editor/save_safety.h"

namespace {

// The rows of the item list, GBK as the window shows them.
const char* const kCatalogueRows[kItemCount] = {
    "\xCC\xC6\xD3\xEA\xC8\xE1\xD7\xA8\xD3\xC3\xA3\xA8\xCC\xE1\xC9\xFD\xB9\xA6\xC1\xA6" "2\xB3\xC9\xA3\xA9",  // 唐雨柔专用（提升功力2成）
    "\xD0\xA1\xC2\xF9\xD7\xA8\xD3\xC3\xB7\xA8\xB1\xA6\xA3\xA8\xB9\xA5\xBB\xF7\xCC\xE1\xC9\xFD" "2\xB3\xC9\xA3\xA9",  // 小蛮专用法宝（攻击提升2成）
    "\xCD\xAD\xB6\xA4\xD6\xB8\xBB\xB7\xA3\xA8\xCC\xE1\xC9\xFD\xB9\xA5\xBB\xF7\xCF\xC9\xB9\xA5" "60\xA3\xA9",  // 铜钉指环（提升攻击仙攻60）
    "\xF2\xD4\xC1\xDB\xC5\xFB\xB7\xE7\xA3\xA8" "238\xB7\xC0\xD3\xF9  \xCA\xF4\xD0\xD4\xCB\xAE\xA3\xA9",  // 蛟鳞披风（238防御  属性水）
    "\xC4\xA7\xCA\xDE\xC6\xA4\xB0\xC0\xA3\xA8\xB7\xC0\xD3\xF9" "94  \xCF\xC9\xB7\xC0" "266\xA3\xA9\xD2\xF5",  // 魔兽皮袄（防御94  仙防266）阴
    "\xC4\xA7\xCA\xDE\xC6\xA4\xB0\xC0\xA3\xA8\xB7\xC0\xD3\xF9" "217 \xCF\xC9\xB7\xC0" "195\xA3\xA9\xD2\xF5",  // 魔兽皮袄（防御217 仙防195）阴
    "\xBD\xAA\xD4\xC6\xB7\xB2\xB7\xA8\xB1\xA6\xA3\xA8\xB9\xA6\xC1\xA6\xCC\xE1\xC9\xFD" "2\xB3\xC9\xA3\xA9",  // 姜云凡法宝（功力提升2成）
    "\xC1\xFA\xD3\xC4\xD7\xA8\xD3\xC3\xB7\xA8\xB1\xA6\xA3\xA8\xB9\xA6\xC1\xA6\xCC\xE1\xC9\xFD" "2\xB3\xC9\xA3\xA9",  // 龙幽专用法宝（功力提升2成）
    "\xBA\xFC\xF4\xC3\xB0\xC0\xA3\xA8\xB7\xC0\xD3\xF9" "77\xA3\xAC\xCF\xC9\xB7\xC0" "220\xA3\xA9",  // 狐裘袄（防御77，仙防220）
    "\xC1\xFA\xD3\xC4\xB7\xBD\xCC\xEC\xEA\xAA\xA3\xA8\xCA\xF4\xD0\xD4\xD1\xF4  \xB9\xA5\xBB\xF7" "75\xA3\xA9",  // 龙幽方天戟（属性阳  攻击75）
    "\xD0\xA1\xC2\xF9\xCC\xD9\xBB\xB7\xA3\xA8\xB9\xA5\xBB\xF7" "40\xA3\xAC\xCF\xC9\xB9\xA5" "108  \xCA\xF4\xD0\xD4\xCD\xC1\xA3\xA9",  // 小蛮藤环（攻击40，仙攻108  属性土）
    "\xB8\xD6\xCC\xE5\xB1\xA6\xD6\xE9\xA3\xA8\xB7\xC0\xD3\xF9" "20%\xA3\xAC\xCF\xC9\xB7\xC0" "30%\xA3\xA9",  // 钢体宝珠（防御20%，仙防30%）
    "\xD4\xC6\xB7\xB2\xCE\xDA\xBD\xF0\xBD\xA3 \xA3\xA8\xB9\xA5\xBB\xF7" "86  \xCF\xC9\xB9\xA5" "36\xA3\xA9",  // 云凡乌金剑 （攻击86  仙攻36）
    "\xCC\xC6\xD3\xEA\xC8\xE1\xB1\xCC\xD3\xA8\xC1\xE9\xCA\xAF\xC9\xA1\xA3\xA8\xB9\xA5\xBB\xF7" "18  \xCF\xC9\xB9\xA5" "228\xA3\xA9",  // 唐雨柔碧莹灵石伞（攻击18  仙攻228）
};

// A row's id, spelt by the little-endian bytes of its two catalogue words.
std::string CatalogueId(int row) {
  std::string id;
  for (int word = 0; word < 2; ++word) {
    for (int i = 0; i < 4; ++i) id += static_cast<char>(kItemCatalogueWords[2 * row + word] >> (8 * i));
  }
  return id;
}

std::string HelpText() {
  std::string text =
      "usage: jichuan-save [--backup-dir DIR] COMMAND SAVE [options]\n"
      "\n"
      "Shows and edits a save of the game in place, as the editor's window does.\n"
      "\n"
      "Commands:\n"
      "  show SAVE [--json]\n"
      "      Prints the money, the four levels and the bag's records. A level of the\n"
      "      second, third or fourth character outside 0..99 means that character has\n"
      "      not joined yet and shows as " +
      Utf8FromGbk(kNotJoinedText) +
      ". Opens the save read-only and\n"
      "      makes no backup. With --json it prints one object:\n"
      "        {\"fields\": [{\"name\": \"money\", \"text\": \"12345\", \"notJoined\": false}, ...],\n"
      "         \"bag\": [{\"index\": 13, \"id\": \"E0002061\"}, ...]}\n"
      "      fields: money, level1, level2, level3, level4 in this order; bag: the\n"
      "      records in file order (an index or id the file cuts off is null).\n"
      "  set SAVE [--money T] [--level1 T] [--level2 T] [--level3 T] [--level4 T]\n"
      "      Backs the save up, stores the given texts and closes it; fields not\n"
      "      given keep their bytes. A text is read as the window reads a box:\n"
      "      leading spaces skipped, an optional sign, then decimal digits up to the\n"
      "      first other character (full-width digits count), wrapping modulo 2^32;\n"
      "      a text without digits stores 0, an empty text and " +
      Utf8FromGbk(kNotJoinedText) +
      " keep\n"
      "      the field. A field the file does not hold whole is not written.\n"
      "  items SAVE [ROW ...]\n"
      "      Backs the save up and replaces the bag's records by one record for each\n"
      "      catalogue row given, the highest row first. No row empties the bag.\n"
      "  backups SAVE\n"
      "      Lists the copies kept of the save, newest first: the backup folder's copy\n"
      "      (the save as at its latest open), then earlier ones from its history\n"
      "      folder, with their sizes and times.\n"
      "  restore SAVE [--from N]\n"
      "      Copies kept copy N of that list (1 when not given) back over the save,\n"
      "      after backing up the save's current bytes.\n"
      "\n"
      "  Before any command touches a save, an edit that an earlier run began and did\n"
      "  not finish (a journal beside the backup tells) is rolled back from the\n"
      "  backup, and standard error says so.\n"
      "\n"
      "Options:\n"
      "  --backup-dir DIR  where set and items copy the save before changing it,\n"
      "                    made if missing; by default\n"
      "                    " +
      DefaultBackupFolderForHelp() +
      "\n"
      "                    The copy takes the last 11 bytes of the save's path as\n"
      "                    its name, or the save's own file name when those are no\n"
      "                    plain file name, and is replaced on every open. Without\n"
      "                    a copy on disk the save is not changed.\n"
      "  --json            show prints JSON\n"
      "  --help            this text\n"
      "\n"
      "Catalogue rows:\n";
  for (int row = 0; row < kItemCount; ++row) {
    char number[8];
    std::snprintf(number, sizeof number, "  %2d  ", row);
    text += number;
    text += CatalogueId(row);
    text += "  " + Utf8FromGbk(kCatalogueRows[row]);
    text += '\n';
  }
  text +=
      "\n"
      "Texts and paths on the command line are UTF-8; the save holds texts in code\n"
      "page 936. Output is UTF-8.\n"
      "\n"
      "Exit status: 0 done; 1 the save could not be opened or backed up, has no bag\n"
      "(fewer than four end-of-list markers; show still prints what it read), or a\n"
      "read or write failed, with one line on standard error; 2 a usage error.\n";
  return text;
}

struct Request {
  std::string command;
  std::vector<std::string> operands;  // the save, then the rows
  bool json = false;
  bool help = false;
  bool hasBackupFolder = false;
  std::string backupFolder;
  std::array<bool, kSaveFieldCount> fieldGiven{};
  std::array<std::string, kSaveFieldCount> fieldTexts;
};

int FieldIndex(const std::string& option) {
  for (int i = 0; i < kSaveFieldCount; ++i) {
    if (option == std::string("--") + kSaveFields[i].name) return i;
  }
  return -1;
}

// Options may stand anywhere, as --name VALUE or --name=VALUE; "--" ends them.
bool ParseRequest(const std::vector<std::string>& arguments, Request* request, std::string* problem) {
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    std::string argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument.compare(0, 1, "-") != 0) {
      if (request->command.empty()) {
        request->command = argument;
      } else {
        request->operands.push_back(argument);
      }
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool hasValue = false;
    std::size_t equals = argument.find('=');
    if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      value = argument.substr(equals + 1);
      argument.resize(equals);
      hasValue = true;
    }
    if (argument == "--help" || argument == "-h") {
      request->help = true;
      continue;
    }
    if (argument == "--json") {
      request->json = true;
      if (hasValue) *problem = "--json takes no value";
      if (hasValue) return false;
      continue;
    }
    int field = FieldIndex(argument);
    if (argument != "--backup-dir" && field < 0) {
      *problem = "unknown option " + argument;
      return false;
    }
    if (!hasValue) {
      if (i + 1 >= arguments.size()) {
        *problem = argument + " needs a value";
        return false;
      }
      value = arguments[++i];
    }
    if (field >= 0) {
      request->fieldGiven[field] = true;
      request->fieldTexts[field] = value;
    } else {
      request->hasBackupFolder = true;
      request->backupFolder = value;
    }
  }
  return true;
}

bool CheckRequest(const Request& request, std::string* problem) {
  bool anyField = false;
  for (bool given : request.fieldGiven) anyField = anyField || given;
  if (request.command != "show" && request.command != "set" && request.command != "items") {
    *problem = request.command.empty() ? "no command given" : "unknown command " + request.command;
  } else if (request.operands.empty()) {
    *problem = request.command + " needs a save";
  } else if (request.command != "items" && request.operands.size() > 1) {
    *problem = "unexpected " + request.operands[1];
  } else if (request.json && request.command != "show") {
    *problem = "--json belongs to show";
  } else if (anyField && request.command != "set") {
    *problem = "field options belong to set";
  } else {
    return true;
  }
  return false;
}

// Rows are decimal numbers 0 to 13; naming one twice selects it once.
bool ParseRows(const std::vector<std::string>& operands, std::array<bool, kItemCount>* selected, std::string* problem) {
  selected->fill(false);
  for (std::size_t i = 1; i < operands.size(); ++i) {
    const std::string& text = operands[i];
    int row = 0;
    bool digits = !text.empty() && text.size() <= 2;
    for (char c : text) {
      digits = digits && c >= '0' && c <= '9';
      row = row * 10 + (c - '0');
    }
    if (!digits || row >= kItemCount) {
      *problem = "a row is a number from 0 to 13, not " + text;
      return false;
    }
    (*selected)[row] = true;
  }
  return true;
}

std::string JsonText(const std::string& utf8) {
  std::string quoted = "\"";
  for (char c : utf8) {
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The editor with its tables filled, as the item window leaves it, and closed at the end.
struct EditorSession {
  SaveEditor editor;
  EditorSession() {
    AllocateItemTables(editor);
    FillItemTables(editor);
  }
  ~EditorSession() {
    CloseSave(editor);
    FreeItemTables(editor);
  }
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;
};

struct Outcome {
  int status;
  std::string message;
};

Outcome Show(const Request& request, const std::string& path, std::string* out) {
  EditorSession session;
  if (!OpenSaveForReading(session.editor, path.c_str())) return {kStatusFailed, "cannot open " + request.operands[0]};
  std::array<LoadedField, kSaveFieldCount> fields = LoadFields(session.editor);
  BagAnchorSearch search = SearchBagAnchor(session.editor);
  bool countReadFailed = false;
  std::int32_t records = CountBagRecords(session.editor, search.anchor, &countReadFailed);

  std::string text;
  if (request.json) {
    text += "{\n  \"fields\": [\n";
    for (int i = 0; i < kSaveFieldCount; ++i) {
      text += std::string("    {\"name\": \"") + kSaveFields[i].name + "\", \"text\": " +
              JsonText(Utf8FromGbk(fields[i].text)) + ", \"notJoined\": " + (fields[i].notJoined ? "true" : "false") +
              (i + 1 < kSaveFieldCount ? "},\n" : "}\n");
    }
    text += "  ],\n  \"bag\": [";
    for (std::int32_t k = 0; k < records; ++k) {
      BagRecordView record = ReadBagRecord(session.editor, search.anchor, k);
      text += k == 0 ? "\n" : ",\n";
      text += "    {\"index\": " + (record.hasIndex ? std::to_string(record.index) : std::string("null")) +
              ", \"id\": " + (record.id.empty() ? std::string("null") : JsonText(Utf8FromGbk(record.id))) + "}";
    }
    text += records > 0 ? "\n  ]\n}\n" : "]\n}\n";
  } else {
    for (int i = 0; i < kSaveFieldCount; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "%-8s ", kSaveFields[i].name);
      text += name + Utf8FromGbk(fields[i].text) + (fields[i].notJoined ? "  (not joined yet)\n" : "\n");
    }
    text += search.anchor == kNoBagAnchor ? std::string("bag      none\n")
                                          : "bag      " + std::to_string(records) + (records == 1 ? " record\n" : " records\n");
    for (std::int32_t k = 0; k < records; ++k) {
      BagRecordView record = ReadBagRecord(session.editor, search.anchor, k);
      char line[32];
      std::snprintf(line, sizeof line, "  %4d  ", k);
      text += line + (record.hasIndex ? "index " + std::to_string(record.index) : std::string("index ?")) + "  " +
              Utf8FromGbk(record.id) + "\n";
    }
  }
  *out += text;

  if (!search.readWholeFile || countReadFailed) return {kStatusFailed, "reading " + request.operands[0] + " failed"};
  if (search.anchor == kNoBagAnchor) {
    return {kStatusFailed, request.operands[0] + " has no bag (fewer than four end-of-list markers)"};
  }
  return {kStatusDone, std::string()};
}

// Opens the save with its backup; nothing is changed without a copy on disk.
Outcome OpenWithBackup(EditorSession& session, const Request& request, const std::string& path,
                       const std::string& backupFolder, std::string* backupPath, std::string* out) {
  session.editor.backupFolder = backupFolder;
  OpenSaveResult opened = OpenSave(session.editor, path.c_str());
  if (!opened.opened) return {kStatusFailed, "cannot open " + request.operands[0]};
  if (!opened.backupMade) {
    std::string where = opened.backupPath.empty() ? std::string("the backup folder (no usable file name)")
                                                  : Utf8FromGbk(opened.backupPath);
    return {kStatusFailed, "cannot back up to " + where + "; the save was left unchanged"};
  }
  *backupPath = Utf8FromGbk(opened.backupPath);
  *out += "backed up to " + *backupPath + "\n";
  return {kStatusDone, std::string()};
}

const char* FieldWriteProblem(FieldWrite result) {
  switch (result) {
    case FieldWrite::kOutsideFile:
      return "lies beyond the end of the save and was not written";
    case FieldWrite::kFailed:
      return "could not be written";
    case FieldWrite::kNoSave:
      return "was not written: the save was not open";
    default:
      return nullptr;
  }
}

Outcome Set(const Request& request, const std::string& path, const std::string& backupFolder, std::string* out) {
  std::array<std::string, kSaveFieldCount> texts;
  for (int i = 0; i < kSaveFieldCount; ++i) {
    if (request.fieldGiven[i] && !GbkFromUtf8(request.fieldTexts[i], &texts[i])) {
      return {kStatusUsage, std::string("the text of --") + kSaveFields[i].name + " is not UTF-8 that code page 936 holds"};
    }
  }
  EditorSession session;
  std::string backupPath;
  Outcome opened = OpenWithBackup(session, request, path, backupFolder, &backupPath, out);
  if (opened.status != kStatusDone) return opened;
  // A field not given goes as the empty text, which leaves its bytes as they are.
  std::array<const char*, kSaveFieldCount> values;
  for (int i = 0; i < kSaveFieldCount; ++i) values[i] = texts[i].c_str();
  SaveFieldsResult result = SaveFields(session.editor, values);
  if (result.journalFailed) {
    return {kStatusFailed, "cannot write the journal that guards the change in " +
                               Utf8FromGbk(BackupFolderOf(session.editor)) + "; " + request.operands[0] + " is unchanged"};
  }
  for (int i = 0; i < kSaveFieldCount; ++i) {
    const char* problem = FieldWriteProblem(result.fields[i]);
    if (problem != nullptr) return {kStatusFailed, std::string(kSaveFields[i].name) + " " + problem};
  }
  for (int i = 0; i < kSaveFieldCount; ++i) {
    if (result.fields[i] == FieldWrite::kWritten) *out += std::string("stored ") + kSaveFields[i].name + "\n";
  }
  return {kStatusDone, std::string()};
}

Outcome Items(const Request& request, const std::string& path, const std::string& backupFolder, std::string* out) {
  std::array<bool, kItemCount> selected;
  std::string problem;
  if (!ParseRows(request.operands, &selected, &problem)) return {kStatusUsage, problem};
  EditorSession session;
  std::string backupPath;
  Outcome opened = OpenWithBackup(session, request, path, backupFolder, &backupPath, out);
  if (opened.status != kStatusDone) return opened;
  switch (AddItems(session.editor, selected)) {
    case AddItemsResult::kDone:
      break;
    case AddItemsResult::kNoSave:
      return {kStatusFailed, "cannot open " + request.operands[0]};
    case AddItemsResult::kNoBagAnchor:
      return {kStatusFailed, request.operands[0] + " has no bag (fewer than four end-of-list markers); nothing changed"};
    case AddItemsResult::kReadFailed:
      return {kStatusFailed, "reading " + request.operands[0] + " failed; nothing changed"};
    case AddItemsResult::kJournalFailed:
      return {kStatusFailed, "cannot write the journal that guards the change in " +
                                 Utf8FromGbk(BackupFolderOf(session.editor)) + "; " + request.operands[0] + " is unchanged"};
    case AddItemsResult::kWriteFailed:
      return {kStatusFailed, "writing " + request.operands[0] + " failed; the save is as it was"};
    case AddItemsResult::kWriteFailedFileChanged:
      return {kStatusFailed, "writing " + request.operands[0] + " failed and the save could not be put back; restore it from " +
                                 backupPath};
  }
  int count = 0;
  for (bool row : selected) count += row ? 1 : 0;
  *out += "the bag now holds " + std::to_string(count) + (count == 1 ? " record\n" : " records\n");
  return {kStatusDone, std::string()};
}

}  // namespace

int RunSaveCommand(const std::vector<std::string>& arguments, std::string* out, std::string* error) {
  if (IsBackupCommand(arguments)) return RunBackupCommand(arguments, out, error);
  Request request;
  std::string problem;
  bool parsed = ParseRequest(arguments, &request, &problem);
  if (request.help) {
    *out += HelpText();
    return kStatusDone;
  }
  if (!parsed || !CheckRequest(request, &problem)) {
    *error += "jichuan-save: " + problem + " (see jichuan-save --help)\n";
    return kStatusUsage;
  }

  Outcome outcome{kStatusDone, std::string()};
  std::string path;
  std::string backupFolder = request.hasBackupFolder ? std::string() : DefaultBackupFolder();
  if (!SystemPathFromUtf8(request.operands[0], &path)) {
    outcome = {kStatusFailed, "cannot open " + request.operands[0] + " (its path is no path of this system)"};
  } else if (request.hasBackupFolder && !SystemPathFromUtf8(request.backupFolder, &backupFolder)) {
    outcome = {kStatusFailed, "cannot use the backup folder " + request.backupFolder};
  } else if (request.command == "show") {
    // A look must not find the save half edited.
    bool stop = false;
    if (!backupFolder.empty() || request.hasBackupFolder) {
      *error += RollBackInterruptedEditNote(path, backupFolder, request.operands[0], &stop);
    }
    if (stop) return kStatusFailed;
    outcome = Show(request, path, out);
  } else if (backupFolder.empty()) {
    outcome = {kStatusFailed, "no backup folder: HOME is not set; give --backup-dir"};
  } else {
    bool stop = false;
    *error += RollBackInterruptedEditNote(path, backupFolder, request.operands[0], &stop);
    if (stop) return kStatusFailed;
    outcome = request.command == "set" ? Set(request, path, backupFolder, out) : Items(request, path, backupFolder, out);
  }
  if (outcome.status != kStatusDone) *error += "jichuan-save: " + outcome.message + "\n";
  return outcome.status;
}
