// Nothing lost on a full disk: AddItems that must grow the save reports the failure and
// leaves the save byte for byte as it was. On Linux as root a small tmpfs is really filled;
// where mounting is not allowed (and on Windows) the full disk comes through the seam.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "editor/save_editor.h"
#include "tests/editor/save_model.h"
#include "tests/editor/save_test_support.h"

#ifdef __linux__
#include <sys/mount.h>
#endif

namespace {

class FullDiskTest : public SaveTest {
 protected:
  // 64 KiB exactly, so that growing by any byte needs a page more.
  static SaveRecipe FullPageSave() {
    SaveRecipe recipe;
    recipe.size = 64 * 1024;
    return recipe;
  }

  // The selection grows the three-record bag to fourteen records.
  void ExpectGrowthFailsAndLeavesTheSave(const std::string& path, const std::string& save) {
    ASSERT_TRUE(OpenSave(editor_, path.c_str()).opened);
    EXPECT_EQ(AddItems(editor_, Rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})), AddItemsResult::kWriteFailed);
    EXPECT_EQ(FileLength(editor_.saveFile), static_cast<std::int32_t>(save.size()));
    CloseSave(editor_);
    EXPECT_EQ(FirstDifference(ReadFileBytes(path), save), -1);
  }

  void ExpectFullDiskThroughTheSeam() {
    std::string save = MakeSave(FullPageSave());
    std::string path = Put("save.bin", save);
    FileSystemScript script;
    script.diskLimit = static_cast<std::int64_t>(save.size()) + 100;  // room for two records, not eleven
    ScriptedFileSystem fullDisk(script);
    ExpectGrowthFailsAndLeavesTheSave(path, save);
  }
};

TEST_F(FullDiskTest, ThroughTheSeam) { ExpectFullDiskThroughTheSeam(); }

#ifdef __linux__
// A tmpfs of 256 KiB in the test folder, unmounted when the test ends.
class SmallTmpfs {
 public:
  explicit SmallTmpfs(const std::string& folder) : folder_(folder) {
    DirCreate(folder.c_str());
    mounted_ = mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~SmallTmpfs() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string folder_;
  bool mounted_;
};

// Fills the file system behind the path until it refuses a single byte more.
void FillUp(const std::string& path) {
  std::FILE* filler = std::fopen(path.c_str(), "wb");
  ASSERT_NE(filler, nullptr);
  std::setvbuf(filler, nullptr, _IONBF, 0);
  const std::string block(4096, 'F');
  while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
  }
  while (std::fwrite("F", 1, 1, filler) == 1) {
  }
  std::fclose(filler);
}

TEST_F(FullDiskTest, OnARealFullTmpfs) {
  SmallTmpfs tmpfs(PathIn("tmpfs"));
  if (!tmpfs.Mounted()) {
    // No permission to mount here: the same check with the full disk of the seam.
    std::printf("[ NOTE     ] cannot mount a tmpfs here; checking a full disk through the seam instead\n");
    ExpectFullDiskThroughTheSeam();
    return;
  }
  std::string save = MakeSave(FullPageSave());
  std::string path = Put("tmpfs/save.bin", save);
  FillUp(PathIn("tmpfs/filler"));
  ExpectGrowthFailsAndLeavesTheSave(path, save);

  // With room again the same request succeeds, so it was the room that was missing.
  std::remove(PathIn("tmpfs/filler").c_str());
  ASSERT_TRUE(OpenSave(editor_, path.c_str()).opened);
  std::array<bool, 14> all = Rows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
  EXPECT_EQ(AddItems(editor_, all), AddItemsResult::kDone);
  CloseSave(editor_);
  EXPECT_EQ(FirstDifference(ReadFileBytes(path), ModelAddItems(save, all)), -1);
}
#endif

}  // namespace
