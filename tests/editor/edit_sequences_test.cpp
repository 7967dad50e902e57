// Sequences of what the window and the command line do to one save, on a simulated disk:
// for every step of a sequence, a power cut at each of its calls (then the machine starts
// again and the save is opened) and a failure of each of its calls, checked against what
// the player was told. Fixed rows first, then seeded random sequences.
//
// JICHUAN_SEQUENCE_SECONDS sets how long the random sequences run (default a fixed budget of
// seeds), JICHUAN_SEQUENCE_SEED their first seed; tools/edit-sequences.sh runs them for a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "commands/file_system.h"
#include "editor/restore.h"
#include "editor/save_editor.h"
#include "tests/editor/save_model.h"
#include "tests/editor/save_test_support.h"
#include "tests/editor/simulated_disk.h"
#include "tools/save_maker.h"

namespace {

const std::string kSaveFolder = "/sim/saves";
const std::string kSave = kSaveFolder + "/Save001.bin";
const std::string kBackupFolder = "/sim/sav/";
const std::string kBackup = "/sim/sav/Save001.bin";
const std::string kHistory = "/sim/sav/history";

// An editor as the window or the command line holds one.
struct Editor {
  SaveEditor state;
  Editor() {
    state.backupFolder = kBackupFolder;
    state.clock = SimulatedDisk::Clock;
    AllocateItemTables(state);
    FillItemTables(state);
  }
  ~Editor() {
    CloseSave(state);
    FreeItemTables(state);
  }
  Editor(const Editor&) = delete;
  Editor& operator=(const Editor&) = delete;
};

std::string SaveBytes(std::uint64_t seed, std::size_t bagRecords, std::uint64_t size) {
  SaveRecipe recipe;
  recipe.seed = seed;
  recipe.size = size;
  recipe.bag.clear();
  for (std::size_t i = 0; i < bagRecords; ++i) {
    recipe.bag.push_back(SaveBagEntry{static_cast<std::int32_t>(i), kCatalogueIds[i % 14]});
  }
  return MakeSave(recipe);
}

std::string WithField(std::string bytes, std::uint32_t offset, std::int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i));
  return bytes;
}

// Every file the backup folder keeps of the save: its copy and its history.
std::vector<std::string> KeptBytes(const SimulatedDisk& disk) {
  std::vector<std::string> kept;
  if (disk.Exists(kBackup)) kept.push_back(disk.FileBytes(kBackup));
  for (const std::string& file : disk.FilesIn(kHistory)) kept.push_back(disk.FileBytes(file));
  return kept;
}

bool IsKept(const SimulatedDisk& disk, const std::string& bytes) {
  std::vector<std::string> kept = KeptBytes(disk);
  return std::find(kept.begin(), kept.end(), bytes) != kept.end();
}

std::string Describe(const std::string& bytes) {
  return std::to_string(bytes.size()) + " bytes, hash " + std::to_string(std::hash<std::string>()(bytes));
}

class EditSequences : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = std::make_unique<SimulatedDisk>(1);
    disk_->MakeFolder(kSaveFolder);
    disk_->MakeFolder("/sim/sav");
  }
  void TearDown() override { disk_.reset(); }

  std::unique_ptr<SimulatedDisk> disk_;
};

// --- fixed rows -----------------------------------------------------------------------

// A second add in one open that changes the number of records, cut by a power failure at
// each of its calls: the open after it finds the first add's bag or the second's, never a mix,
// and the first add's bytes are kept.
TEST_F(EditSequences, SecondAddThatChangesTheCountSurvivesACutAtEveryCall) {
  const std::string original = SaveBytes(3, 3, 40000);
  const std::array<bool, 14> first = Rows({0, 1, 2, 3, 4});
  const std::array<bool, 14> second = Rows({5, 6});
  const std::string afterFirst = ModelAddItems(original, first);
  const std::string afterSecond = ModelAddItems(afterFirst, second);
  // The second add of an open, with the fault armed for it alone.
  auto secondAdd = [&](SimulatedDisk::Fault fault, int at) {
    disk_.reset();
    disk_ = std::make_unique<SimulatedDisk>(static_cast<std::uint64_t>(at));
    disk_->MakeFolder(kSaveFolder);
    disk_->MakeFolder("/sim/sav");
    disk_->PutFile(kSave, original);
    Editor window;
    ASSERT_TRUE(OpenSave(window.state, kSave.c_str()).backupMade);
    ASSERT_EQ(AddItems(window.state, first), AddItemsResult::kDone);
    disk_->Arm(fault, at);
    AddItems(window.state, second);
  };
  secondAdd(SimulatedDisk::Fault::kFailedCall, INT32_MAX);
  const int calls = disk_->CallsCounted();
  ASSERT_EQ(disk_->FileBytes(kSave), afterSecond);
  for (int at = 1; at <= calls; ++at) {
    SCOPED_TRACE("power cut at call " + std::to_string(at) + " of " + std::to_string(calls) + " of the second add");
    secondAdd(SimulatedDisk::Fault::kPowerCut, at);
    disk_->Restart();
    Editor next;
    OpenSaveResult reopened = OpenSave(next.state, kSave.c_str());
    ASSERT_TRUE(reopened.opened) << "the open found " << static_cast<int>(reopened.interrupted);
    std::string now = disk_->FileBytes(kSave);
    ASSERT_TRUE(now == afterFirst || now == afterSecond) << "the save is " << Describe(now);
    if (reopened.interrupted == InterruptedEdit::kRolledBack) {
      EXPECT_EQ(now, afterFirst);
    }
    EXPECT_TRUE(IsKept(*disk_, afterFirst)) << "the first add's bytes are neither the backup nor in the history";
    EXPECT_TRUE(IsKept(*disk_, original));
  }
}

// A second add that keeps the number of records and fails half way: the save is put back
// to the first add's bytes, not to the open's.
TEST_F(EditSequences, FailedSecondAddThatKeepsTheCountPutsTheFirstAddBack) {
  const std::string original = SaveBytes(4, 3, 30000);
  const std::array<bool, 14> first = Rows({7, 8, 9});
  const std::array<bool, 14> second = Rows({10, 11, 12});
  const std::string afterFirst = ModelAddItems(original, first);
  std::unique_ptr<Editor> window;
  auto secondAdd = [&](int at) {
    window.reset();
    disk_.reset();
    disk_ = std::make_unique<SimulatedDisk>(static_cast<std::uint64_t>(at));
    disk_->MakeFolder(kSaveFolder);
    disk_->MakeFolder("/sim/sav");
    disk_->PutFile(kSave, original);
    window = std::make_unique<Editor>();
    EXPECT_TRUE(OpenSave(window->state, kSave.c_str()).backupMade);
    EXPECT_EQ(AddItems(window->state, first), AddItemsResult::kDone);
    disk_->Arm(SimulatedDisk::Fault::kFailedCall, at);
    AddItemsResult result = AddItems(window->state, second);
    disk_->Disarm();
    return result;
  };
  ASSERT_EQ(secondAdd(INT32_MAX), AddItemsResult::kDone);
  const int calls = disk_->CallsCounted();
  int failedWrites = 0;
  for (int at = 1; at <= calls; ++at) {
    SCOPED_TRACE("call " + std::to_string(at) + " of " + std::to_string(calls) + " of the second add fails");
    AddItemsResult result = secondAdd(at);
    std::string now = disk_->FileBytes(kSave);
    if (result == AddItemsResult::kDone) {
      EXPECT_EQ(now, ModelAddItems(afterFirst, second));
      continue;
    }
    ASSERT_NE(result, AddItemsResult::kChangedOnDisk) << "the editor blamed another program for its own write";
    if (result == AddItemsResult::kWriteFailedFileChanged) continue;  // the next open rolls it back
    failedWrites += result == AddItemsResult::kWriteFailed;
    EXPECT_EQ(now, afterFirst) << "a refused or failed add changed the save: " << Describe(now);
    // The add after it works from the save as it now is.
    EXPECT_EQ(AddItems(window->state, second), AddItemsResult::kDone);
    EXPECT_EQ(disk_->FileBytes(kSave), ModelAddItems(afterFirst, second));
  }
  window.reset();
  EXPECT_GT(failedWrites, 0);
}

// Runs `work` on a thread of its own; joined when it goes.
class Concurrently {
 public:
  explicit Concurrently(std::function<void()> work)
      : thread_([this, work] {
          work();
          done_ = true;
        }) {}
  ~Concurrently() { thread_.join(); }
  bool Done() const { return done_; }
  std::thread::id Id() const { return thread_.get_id(); }

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

bool IsJournal(const std::string& path) {
  const std::string suffix = ".journal";
  return path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The n-th call of a routine on the journal (or, with an empty path, any call of it) made
// by the thread that sets `thread` first.
SimulatedDisk::PausePoint NthCall(const std::string& routine, bool onJournal, int n, std::atomic<std::thread::id>* thread) {
  auto seen = std::make_shared<int>(0);
  return [=](const char* called, const std::string& path) {
    if (std::this_thread::get_id() != thread->load() || routine != called || (onJournal && !IsJournal(path))) return false;
    return ++*seen == n;
  };
}

constexpr int kDeadlineMilliseconds = 10000;

// One run's open looks for an unfinished edit while another run, the first to edit this save,
// is half way through its add: the open must not take that edit for an interrupted one.
TEST_F(EditSequences, AnOpenNeverRollsBackAnEditAnotherRunIsMaking) {
  const std::string original = SaveBytes(5, 2, 30000);
  const std::array<bool, 14> rows = Rows({1, 2, 3, 4, 5, 6});
  disk_->PutFile(kSave, original);
  Editor commandLine;
  ASSERT_TRUE(OpenSave(commandLine.state, kSave.c_str()).backupMade);
  Editor window;
  OpenSaveResult opened{};
  AddItemsResult added = AddItemsResult::kNoSave;
  std::atomic<std::thread::id> openThread{}, addThread{};
  // The window's open stops at its second call on the journal: past any lock it takes, at
  // the look for an unfinished edit.
  int openPause = disk_->PauseAt(NthCall("open", true, 2, &openThread));
  // The command line's add stops in the middle of its writes.
  int addPause = disk_->PauseAt(NthCall("write", false, 3, &addThread));
  {
    Concurrently open([&] {
      openThread = std::this_thread::get_id();
      opened = OpenSave(window.state, kSave.c_str());
    });
    EXPECT_TRUE(disk_->WaitUntilPausedOr(openPause, [&] { return open.Done(); }, kDeadlineMilliseconds));
    {
      Concurrently add([&] {
        addThread = std::this_thread::get_id();
        added = AddItems(commandLine.state, rows);
      });
      EXPECT_TRUE(disk_->WaitUntilPausedOr(addPause, [&] { return add.Done(); }, kDeadlineMilliseconds));
      // The open goes on to its end while the add is still half way.
      disk_->Resume(openPause);
      EXPECT_TRUE(disk_->WaitUntilPausedOr(-1, [&] { return open.Done(); }, kDeadlineMilliseconds));
      disk_->ResumeAll();
    }
    disk_->ResumeAll();
  }
  EXPECT_NE(opened.interrupted, InterruptedEdit::kRolledBack) << "the open rolled back an edit another run was making";
  std::string now = disk_->FileBytes(kSave);
  if (added == AddItemsResult::kDone) {
    EXPECT_EQ(now, ModelAddItems(original, rows)) << Describe(now);
  } else {
    EXPECT_EQ(now, original) << Describe(now);
  }
}

// Two runs opened the save; one checks it and is about to add while the other adds: the
// check and the add must be one step, or the second add splices at a place that moved.
TEST_F(EditSequences, TwoAddsNeverSpliceAtAPlaceThatMoved) {
  const std::string original = SaveBytes(6, 4, 30000);
  const std::array<bool, 14> windowRows = Rows({0, 13});
  const std::array<bool, 14> commandLineRows = Rows({2, 3, 4, 5, 6, 7, 8});
  disk_->PutFile(kSave, original);
  Editor window, commandLine;
  ASSERT_TRUE(OpenSave(window.state, kSave.c_str()).backupMade);
  ASSERT_TRUE(OpenSave(commandLine.state, kSave.c_str()).backupMade);
  std::atomic<std::thread::id> windowThread{};
  AddItemsResult windowAdded = AddItemsResult::kNoSave;
  // The window's add stops at its first call on the journal.
  int pause = disk_->PauseAt(NthCall("open", true, 1, &windowThread));
  {
    Concurrently add([&] {
      windowThread = std::this_thread::get_id();
      windowAdded = AddItems(window.state, windowRows);
    });
    EXPECT_TRUE(disk_->WaitUntilPausedOr(pause, [&] { return add.Done(); }, kDeadlineMilliseconds));
    EXPECT_EQ(AddItems(commandLine.state, commandLineRows), AddItemsResult::kDone);
    disk_->ResumeAll();
  }
  const std::string commandLineResult = ModelAddItems(original, commandLineRows);
  std::string now = disk_->FileBytes(kSave);
  EXPECT_NE(windowAdded, AddItemsResult::kDone) << "the window added to a save another run had changed";
  EXPECT_EQ(now, commandLineResult) << Describe(now);
}

// --- random sequences -------------------------------------------------------------------

enum class StepKind {
  kOpen,             // 打开, or an open given at start
  kStore,            // 保存, some texts perhaps refused; the window opens the save again after it
  kAdd,              // 加入物品: the count grows, shrinks or stays, or the bag is emptied
  kRestore,          // 恢复 of a kept version; the window opens the save again after it
  kOtherSameLength,  // another program writes the save
  kOtherLonger,
  kOtherShorter,
  kCommandLineAdd,  // jichuan-save items beside the window
  kCommandLineStore,  // jichuan-save set
  kReopen,          // the window closes the save and opens it again
};

const char* const kStepNames[] = {"open", "store", "add", "restore", "other program, same length", "other program, longer",
                                  "other program, shorter", "command line add", "command line store", "reopen"};

struct Step {
  StepKind kind;
  std::array<bool, 14> rows{};
  std::array<std::string, kSaveFieldCount> texts;  // empty: the box as the open showed it
  std::uint64_t pick = 0;                          // which kept version, which bytes
};

// What a step told the player.
enum class Told {
  kDone,            // it was stored (or, for an open, the save opened)
  kNothingChanged,  // refused or failed, and the save is as it was
  kChangedOnDisk,   // refused: another program changed the save since the open
  kBusy,            // refused: another edit holds the save
  kDamaged,         // failed and the save could not be put back: the next open rolls it back
};
const char* const kToldNames[] = {"done", "nothing changed", "changed on disk", "busy", "damaged"};

std::string TextOf(const Step& step) {
  std::string text = kStepNames[static_cast<int>(step.kind)];
  if (step.kind == StepKind::kAdd || step.kind == StepKind::kCommandLineAdd) {
    text += " rows";
    for (int row = 0; row < 14; ++row) text += step.rows[row] ? " " + std::to_string(row) : "";
  }
  if (step.kind == StepKind::kStore || step.kind == StepKind::kCommandLineStore) {
    for (const std::string& box : step.texts) text += " [" + box + "]";
  }
  return text;
}

std::vector<Step> MakeSequence(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  auto below = [&random](std::uint64_t n) { return static_cast<int>(random() % n); };
  std::vector<Step> steps;
  steps.push_back(Step{StepKind::kOpen, {}, {}, 0});
  int count = 3 + below(10);
  for (int i = 0; i < count; ++i) {
    Step step{static_cast<StepKind>(below(10)), {}, {}, 0};
    // The window's own steps are the common ones.
    if (below(3) == 0) step.kind = below(2) == 0 ? StepKind::kAdd : StepKind::kStore;
    step.pick = random();
    int wanted = below(5) == 0 ? 0 : 1 + below(14);
    for (int n = 0; n < wanted; ++n) step.rows[static_cast<std::size_t>(below(14))] = true;
    for (int field = 0; field < kSaveFieldCount - 1; ++field) {
      switch (below(6)) {
        case 0: step.texts[static_cast<std::size_t>(field)] = field == 0 ? "abc" : "100"; break;  // refused
        case 1:
        case 2: step.texts[static_cast<std::size_t>(field)] = std::to_string(field == 0 ? below(1000000) : below(100)); break;
        default: break;
      }
    }
    steps.push_back(step);
  }
  return steps;
}

// What the player saw of the save: the model the disk is checked against.
struct Seen {
  std::string save;                  // the bytes the save holds, by what each step said
  std::vector<std::string> stored;   // versions stored or opened, oldest first: each must be kept
  std::set<std::string> all;         // every version the save held, whoever wrote it
  bool windowOpen = false;
  bool changedSinceOpen = false;     // another program or run wrote the save since the window's open
};

std::string StoredBytes(std::string bytes, const std::array<std::string, kSaveFieldCount>& texts, bool* refused) {
  *refused = false;
  for (int field = 0; field < kSaveFieldCount; ++field) {
    const std::string& text = texts[static_cast<std::size_t>(field)];
    if (text.empty()) continue;
    std::int64_t value = std::strtoll(text.c_str(), nullptr, 10);
    bool number = text.find_first_not_of("0123456789") == std::string::npos;
    if (!number || value < LowestFieldValue(field) || value > HighestFieldValue(field)) *refused = true;
    std::uint32_t offset = field == 0 ? kMoneyOffset : kLevelOffsets[field - 1];
    bytes = WithField(bytes, offset, static_cast<std::int32_t>(value));
  }
  return bytes;
}

std::array<const char*, kSaveFieldCount> TextsFor(const Step& step) {
  std::array<const char*, kSaveFieldCount> texts{};
  for (int field = 0; field < kSaveFieldCount; ++field) {
    texts[field] = step.texts[static_cast<std::size_t>(field)].empty() ? nullptr : step.texts[static_cast<std::size_t>(field)].c_str();
  }
  return texts;
}

Told ToldOf(const SaveFieldsResult& result) {
  if (result.busy) return Told::kBusy;
  if (result.changedOnDisk) return Told::kChangedOnDisk;
  if (result.saveDamaged) return Told::kDamaged;
  return result.Succeeded() ? Told::kDone : Told::kNothingChanged;
}

Told ToldOf(AddItemsResult result) {
  switch (result) {
    case AddItemsResult::kDone: return Told::kDone;
    case AddItemsResult::kChangedOnDisk: return Told::kChangedOnDisk;
    case AddItemsResult::kWriteFailedFileChanged: return Told::kDamaged;
    case AddItemsResult::kBusy: return Told::kBusy;
    case AddItemsResult::kNoSave:
    case AddItemsResult::kNoBagAnchor:
    case AddItemsResult::kBagCut:
    case AddItemsResult::kReadFailed:
    case AddItemsResult::kJournalFailed:
    case AddItemsResult::kWriteFailed:
    case AddItemsResult::kTooLarge: return Told::kNothingChanged;
  }
  return Told::kNothingChanged;
}

Told ToldOf(RestoreResult result) {
  switch (result) {
    case RestoreResult::kRestored:
    case RestoreResult::kMadeAnew: return Told::kDone;
    case RestoreResult::kWriteFailedFileChanged: return Told::kDamaged;
    case RestoreResult::kBusy: return Told::kBusy;
    case RestoreResult::kListChanged:
    case RestoreResult::kTooShort:
    case RestoreResult::kTooLarge:
    case RestoreResult::kNoSuchCopy:
    case RestoreResult::kNoSave:
    case RestoreResult::kOriginUnknown:
    case RestoreResult::kOtherSave:
    case RestoreResult::kOpenFailed:
    case RestoreResult::kJournalFailed:
    case RestoreResult::kWriteFailed: return Told::kNothingChanged;
  }
  return Told::kNothingChanged;
}

// One run of a sequence on a disk of its own, as far as the steps it is given.
class SequenceRun {
 public:
  SequenceRun(const std::string& original, std::uint64_t diskSeed) : disk_(diskSeed) {
    disk_.MakeFolder(kSaveFolder);
    disk_.MakeFolder("/sim/sav");
    disk_.PutFile(kSave, original);
    seen_.save = original;
    seen_.all.insert(original);
  }

  SimulatedDisk& Disk() { return disk_; }
  const Seen& Model() const { return seen_; }

  // Runs a step; answers what it told and sets `expected` to the bytes its success leaves.
  Told Play(const Step& step, std::string* expected) {
    const std::string before = seen_.save;
    *expected = before;
    switch (step.kind) {
      case StepKind::kOpen:
      case StepKind::kReopen: {
        if (step.kind == StepKind::kReopen) CloseSave(window_.state);
        return OpenWindow() ? Told::kDone : Told::kNothingChanged;
      }
      case StepKind::kStore: {
        bool refused = false;
        *expected = StoredBytes(before, step.texts, &refused);
        if (!seen_.windowOpen) *expected = before;
        SaveFieldsResult result = SaveFields(window_.state, TextsFor(step), FieldTexts::kChecked);
        Told told = ToldOf(result);
        if (result.refusedField >= 0) return told;  // the save stays open for the box to be mended
        if (told == Told::kDone) Stored(*expected);
        seen_.windowOpen = false;
        // The window opens the save again after a store, as the player expects it to stay open.
        if (told == Told::kDone) OpenWindow();
        return told;
      }
      case StepKind::kAdd: {
        *expected = seen_.windowOpen ? ModelAddItems(before, step.rows) : before;
        Told told = ToldOf(AddItems(window_.state, step.rows));
        if (told == Told::kDone) Stored(*expected);
        return told;
      }
      case StepKind::kRestore: {
        // The list the backups window showed, made before the step.
        disk_.SetCounting(false);
        std::vector<KeptCopy> copies = KeptCopies(window_.state, kSave.c_str());
        HashKeptCopies(copies);
        disk_.SetCounting(true);
        std::vector<int> choices;
        for (std::size_t i = 0; i < copies.size(); ++i) {
          if (!copies[i].interrupted) choices.push_back(static_cast<int>(i) + 1);
        }
        if (choices.empty()) return Told::kNothingChanged;
        int number = choices[step.pick % choices.size()];
        *expected = disk_.FileBytes(copies[static_cast<std::size_t>(number) - 1].path);
        RestoreRequest request;
        request.number = number;
        request.listed = &copies[static_cast<std::size_t>(number) - 1];
        Told told = ToldOf(RestoreKeptCopy(window_.state, kSave.c_str(), request));
        seen_.windowOpen = false;
        if (told == Told::kDone) {
          Stored(before);  // the restore keeps the save's bytes first
          Stored(*expected);
          OpenWindow();
        }
        return told;
      }
      case StepKind::kOtherSameLength:
      case StepKind::kOtherLonger:
      case StepKind::kOtherShorter: {
        std::string bytes = WithField(before, kMoneyOffset, static_cast<std::int32_t>(step.pick % 1000000));
        if (step.kind == StepKind::kOtherLonger) bytes += std::string(1 + step.pick % 3000, '\x5a');
        // Shorter, but never into the bag: the game would not write that.
        if (step.kind == StepKind::kOtherShorter) {
          std::int64_t bagEnd = ModelAnchor(bytes) + 50 * ModelRecordCount(bytes, ModelAnchor(bytes)) + 1;
          std::size_t spare = bytes.size() - static_cast<std::size_t>(bagEnd);
          if (spare > 0) bytes.resize(bytes.size() - 1 - step.pick % spare);
        }
        // What another program writes over, unkept, is lost by its doing, not the editor's.
        if (!IsKept(disk_, before)) {
          seen_.stored.erase(std::remove(seen_.stored.begin(), seen_.stored.end(), before), seen_.stored.end());
        }
        disk_.PutFile(kSave, bytes);
        seen_.save = bytes;
        seen_.all.insert(bytes);
        seen_.changedSinceOpen = true;
        *expected = bytes;
        return Told::kDone;
      }
      case StepKind::kCommandLineAdd:
      case StepKind::kCommandLineStore: {
        Editor commandLine;
        OpenSaveResult opened = OpenSave(commandLine.state, kSave.c_str());
        // The command line changes nothing it could not back up first.
        if (!opened.opened || !opened.backupMade) return Told::kNothingChanged;
        Stored(before);
        Told told;
        if (step.kind == StepKind::kCommandLineAdd) {
          *expected = ModelAddItems(before, step.rows);
          told = ToldOf(AddItems(commandLine.state, step.rows));
        } else {
          bool refused = false;
          *expected = StoredBytes(before, step.texts, &refused);
          // The command line checks its own texts before the editor sees them.
          if (refused) return Told::kNothingChanged;
          told = ToldOf(SaveFields(commandLine.state, TextsFor(step)));
        }
        if (told == Told::kDone) {
          Stored(*expected);
          if (*expected != before) seen_.changedSinceOpen = true;
        }
        return told;
      }
    }
    return Told::kNothingChanged;
  }

  // Takes the outcome a step was told into the model.
  void Accept(Told told, const std::string& expected) {
    if (told == Told::kDone) {
      seen_.save = expected;
      seen_.all.insert(expected);
    }
  }

  void CloseWindow() { CloseSave(window_.state); }

 private:
  bool OpenWindow() {
    OpenSaveResult opened = OpenSave(window_.state, kSave.c_str());
    seen_.windowOpen = opened.opened && OpenStopsAt(opened.interrupted, OtherSavesJournal::kOpenWithoutBackup) == false;
    if (opened.backupMade) Stored(disk_.FileBytes(kSave));
    seen_.changedSinceOpen = false;
    return seen_.windowOpen;
  }

  void Stored(const std::string& bytes) {
    seen_.stored.push_back(bytes);
    seen_.all.insert(bytes);
  }

  SimulatedDisk disk_;
  Editor window_;
  Seen seen_;
};

// The history keeps the latest twenty versions beside the first: the checks ask no more.
constexpr std::size_t kVersionsSureToBeKept = 15;

void ExpectStoredVersionsKept(SimulatedDisk& disk, const Seen& seen, const std::string& now) {
  std::vector<std::string> recent;
  for (auto version = seen.stored.rbegin(); version != seen.stored.rend() && recent.size() < kVersionsSureToBeKept; ++version) {
    if (std::find(recent.begin(), recent.end(), *version) == recent.end()) recent.push_back(*version);
  }
  if (!seen.stored.empty()) recent.push_back(seen.stored.front());
  for (const std::string& version : recent) {
    if (version == now) continue;
    EXPECT_TRUE(IsKept(disk, version)) << "a version the player stored or opened is kept nowhere: " << Describe(version);
  }
  if (disk.Exists(kBackup)) {
    EXPECT_TRUE(seen.all.count(disk.FileBytes(kBackup)) != 0 || disk.FileBytes(kBackup) == now)
        << "the newest backup is no version the save ever held: " << Describe(disk.FileBytes(kBackup));
  }
}

// The machine comes back after a cut, or the program starts again: the save opens, and holds
// what it held before the step or what the step would have left.
void ExpectReopenFinds(SimulatedDisk& disk, const Seen& seen, const std::string& before, const std::string& after) {
  Editor next;
  OpenSaveResult reopened = OpenSave(next.state, kSave.c_str());
  EXPECT_TRUE(reopened.opened);
  EXPECT_TRUE(reopened.interrupted == InterruptedEdit::kNone || reopened.interrupted == InterruptedEdit::kRolledBack)
      << "the open found " << static_cast<int>(reopened.interrupted);
  std::string now = disk.FileBytes(kSave);
  if (reopened.interrupted == InterruptedEdit::kRolledBack) {
    // Said: a version the save held, and what it held before the step kept. (A journal blanked
    // after its edit but cut off before the blank reached the disk comes back, and takes a
    // later write by another program for the edit's unfinished one: said, and nothing lost.)
    EXPECT_TRUE(seen.all.count(now) != 0) << "rolled back to bytes the save never held: " << Describe(now);
    EXPECT_TRUE(now == before || IsKept(disk, before)) << "the bytes rolled back over are kept nowhere";
  } else {
    EXPECT_TRUE(now == before || now == after) << "the save is neither what it held before the step nor after it: "
                                               << Describe(now) << ", before " << Describe(before) << ", after "
                                               << Describe(after) << ", first difference from before at "
                                               << FirstDifference(now, before);
  }
  ExpectStoredVersionsKept(disk, seen, now);
}

// What a step told the player holds on disk.
void ExpectToldTruth(Told told, SimulatedDisk& disk, const Seen& seen, const std::string& before, const std::string& after) {
  std::string now = disk.FileBytes(kSave);
  switch (told) {
    case Told::kDone:
      EXPECT_EQ(now, after) << "said stored, but the save is " << Describe(now);
      break;
    case Told::kChangedOnDisk:
      EXPECT_TRUE(seen.changedSinceOpen) << "blamed another program for the editor's own write";
      EXPECT_EQ(now, before);
      break;
    case Told::kNothingChanged:
    case Told::kBusy:
      EXPECT_EQ(now, before) << "said nothing changed, but the save is " << Describe(now);
      break;
    case Told::kDamaged:
      break;  // the next open rolls it back
  }
}

struct Budget {
  std::chrono::steady_clock::time_point end;
  std::uint64_t firstSeed;
  std::uint64_t seeds;
};

Budget SequenceBudget() {
  const char* seconds = std::getenv("JICHUAN_SEQUENCE_SECONDS");
  const char* seed = std::getenv("JICHUAN_SEQUENCE_SEED");
  Budget budget;
  budget.firstSeed = seed != nullptr ? std::strtoull(seed, nullptr, 10) : 1;
  // About three quarters of a minute on this machine under the sanitizers.
  budget.seeds = seconds != nullptr ? UINT64_MAX : 10;
  budget.end = std::chrono::steady_clock::now() +
               std::chrono::seconds(seconds != nullptr ? std::strtoll(seconds, nullptr, 10) : 100000);
  return budget;
}

// Plays the steps before `index` without faults, then step `index` with the fault.
struct Replay {
  std::unique_ptr<SequenceRun> run;
  std::string before, after;
  Told told = Told::kNothingChanged;
};

Replay PlayUpTo(const std::string& original, const std::vector<Step>& steps, std::size_t index, SimulatedDisk::Fault fault,
                int at, std::uint64_t diskSeed) {
  Replay replay;
  replay.run = std::make_unique<SequenceRun>(original, diskSeed);
  for (std::size_t i = 0; i < index; ++i) {
    std::string expected;
    Told told = replay.run->Play(steps[i], &expected);
    replay.run->Accept(told, expected);
  }
  replay.before = replay.run->Model().save;
  replay.run->Disk().Arm(fault, at);
  replay.told = replay.run->Play(steps[index], &replay.after);
  return replay;
}

bool IsOtherProgram(StepKind kind) {
  return kind == StepKind::kOtherSameLength || kind == StepKind::kOtherLonger || kind == StepKind::kOtherShorter;
}

TEST(EditSequenceSimulation, EverySequenceSurvivesACutAndAFailureAtEveryCall) {
  Budget budget = SequenceBudget();
  std::uint64_t played = 0;
  for (std::uint64_t seed = budget.firstSeed; played < budget.seeds && std::chrono::steady_clock::now() < budget.end;
       ++seed, ++played) {
    const std::vector<Step> steps = MakeSequence(seed);
    const std::string original = SaveBytes(seed, 1 + seed % 6, 8000 + seed % 20000);
    std::ostringstream sequenceText;
    for (const Step& step : steps) sequenceText << "\n  " << TextOf(step);
    SCOPED_TRACE("seed " + std::to_string(seed) + ":" + sequenceText.str());
    for (std::size_t index = 0; index < steps.size(); ++index) {
      if (IsOtherProgram(steps[index].kind)) continue;
      // Without faults first: the truth of what the step said, and how many calls it makes.
      Replay clean = PlayUpTo(original, steps, index, SimulatedDisk::Fault::kFailedCall, INT32_MAX, seed);
      int calls = clean.run->Disk().CallsCounted();
      clean.run->Disk().Disarm();
      {
        SCOPED_TRACE("step " + std::to_string(index) + " without faults, told " + kToldNames[static_cast<int>(clean.told)]);
        ExpectToldTruth(clean.told, clean.run->Disk(), clean.run->Model(), clean.before, clean.after);
        if (clean.told == Told::kBusy) {
          ADD_FAILURE() << "busy with no other edit running";
        }
      }
      for (int at = 1; at <= calls; ++at) {
        {
          Replay cut = PlayUpTo(original, steps, index, SimulatedDisk::Fault::kPowerCut, at, seed * 1000 + static_cast<std::uint64_t>(at));
          SCOPED_TRACE("step " + std::to_string(index) + ", power cut at call " + std::to_string(at) + " of " + std::to_string(calls));
          cut.run->CloseWindow();
          cut.run->Disk().Restart();
          ExpectReopenFinds(cut.run->Disk(), cut.run->Model(), cut.before, cut.after);
        }
        {
          Replay failed = PlayUpTo(original, steps, index, SimulatedDisk::Fault::kFailedCall, at, seed);
          failed.run->Disk().Disarm();
          SCOPED_TRACE("step " + std::to_string(index) + ", call " + std::to_string(at) + " of " + std::to_string(calls) +
                       " fails, told " + kToldNames[static_cast<int>(failed.told)]);
          ExpectToldTruth(failed.told, failed.run->Disk(), failed.run->Model(), failed.before, failed.after);
          failed.run->CloseWindow();
          ExpectReopenFinds(failed.run->Disk(), failed.run->Model(), failed.before, failed.after);
        }
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
  EXPECT_GT(played, 0u);
  std::printf("edit sequences: %llu played from seed %llu\n", static_cast<unsigned long long>(played),
              static_cast<unsigned long long>(budget.firstSeed));
}

}  // namespace
