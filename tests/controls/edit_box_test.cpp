// The edit box through its own interface routine, under Wine, in a plain parent window:
// what its Content reads from typed text, and where its selection lands.
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "app/property_values.h"
#include "app/type_interface.h"
#include "base/memory.h"
#include "commands/conversions.h"
#include "controls/control_types.h"

namespace {

// Own indexes of properties 8 (Content), 24 (SelStart) and 25 (SelLength).
constexpr int kContent = 0;
constexpr int kSelStart = 16;
constexpr int kSelLength = 17;

class EditBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 200, 60, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(parent_, nullptr);
    CreateRequest request = {};
    request.style = WS_TABSTOP;
    request.parent = parent_;
    request.childId = 100;
    request.width = 150;
    request.height = 24;
    request.windowId = 0x52010001;
    request.unitId = 0x00010005;
    box_ = reinterpret_cast<CreateRoutine>(kEditBoxType.interfaceRoutine(kOperationCreate))(request);
    ASSERT_NE(box_, nullptr);
  }
  void TearDown() override { DestroyWindow(parent_); }

  PropertyValue Get(int index) {
    return reinterpret_cast<GetPropertyRoutine>(kEditBoxType.interfaceRoutine(kOperationGetProperty))(box_, index);
  }
  std::string Text(int index) {
    PropertyValue value = Get(index);
    std::string text = TextOf(value);
    FreeMemory(value.answeredBlock);
    return text;
  }
  std::int64_t Number(int index) { return Get(index).number; }
  void Set(int index, std::int64_t number) {
    PropertyValue value;
    value.number = number;
    reinterpret_cast<SetPropertyRoutine>(kEditBoxType.interfaceRoutine(kOperationSetProperty))(box_, block_, index,
                                                                                              value);
  }

  HWND parent_ = nullptr;
  HWND box_ = nullptr;
  std::vector<std::uint8_t> block_;
};

// Typed text is read exactly: a character code page 936 has no form for stands as '?',
// never as a look-alike that would pass for a digit.
TEST_F(EditBoxTest, ContentReadsTypedTextExactly) {
  struct Case {
    const wchar_t* typed;
    std::string content;
    std::int32_t number;  // as the program reads the value
  } cases[] = {
      {L"12", "12", 12},
      {L"\xFF11\xFF12", "\xA3\xB1\xA3\xB2", 12},  // full-width digits are GBK's own
      {L"\x5434", "\xCE\xE2", 0},
      {L"\x00B9", "?", 0},                       // superscript one
      {L"1\x00B2", "1?", 1},                     // one, superscript two
      {L"\xD835\xDFCF", "?", 0},                 // a mathematical digit one, beyond 16 bits
      {L"\x00B2\x5434", "?\xCE\xE2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.content));
    ASSERT_TRUE(SetWindowTextW(box_, c.typed));
    const std::string content = Text(kContent);
    EXPECT_EQ(content, c.content);
    EXPECT_EQ(ToInteger(content.c_str()), c.number);
  }
}

// Start and length in bytes; a length as long as an int allows selects to the end.
TEST_F(EditBoxTest, SelectionOfTheLongestLengthEndsAtTheText) {
  struct Step {
    int index;
    std::int64_t value;
  };
  struct Case {
    const char* name;
    const wchar_t* text;
    std::vector<Step> steps;
    std::int64_t start;
    std::int64_t length;
  } cases[] = {
      {"a length inside", L"abc", {{kSelStart, 1}, {kSelLength, 1}}, 1, 1},
      {"the longest length after the start", L"abc", {{kSelStart, 1}, {kSelLength, INT_MAX}}, 1, 2},
      {"the start after the longest length", L"abc", {{kSelLength, INT_MAX}, {kSelStart, 1}}, 1, 2},
      {"in GBK bytes", L"a\x5434" L"c", {{kSelStart, 1}, {kSelLength, INT_MAX}}, 1, 3},
      {"from the start", L"abc", {{kSelStart, 0}, {kSelLength, INT_MAX}}, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(SetWindowTextW(box_, c.text));
    Set(kSelLength, 0);
    Set(kSelStart, 0);
    for (const Step& step : c.steps) Set(step.index, step.value);
    EXPECT_EQ(Number(kSelStart), c.start);
    EXPECT_EQ(Number(kSelLength), c.length);
  }
}

}  // namespace
