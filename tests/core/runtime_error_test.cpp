/*
 * Tests the runtime-error path. BuildErrorBoxText assembles the box text from a heading, an
 * optional code line and an optional message line. RuntimeErrorMessage maps table codes to their
 * messages. ReportRuntimeError passes the code and message to the reporter, which a live
 * RuntimeErrorCatcher turns into a thrown RuntimeErrorRaised; with no catcher, the default report
 * prints the box and exits the process.
 */
#include "base/runtime_error.h"

#include <gtest/gtest.h>

#include "tests/support/runtime_error_catcher.h"

namespace {

// One table row: the message and code passed in, and the exact bytes expected back.
struct BoxTextCase {
  const char* name;
  const char* message;
  int code;
  const char* expected;
};

// "运行时出错!", "错误代码：", "错误信息：", "载入启动窗口失败", "数组成员引用下标必须大于等于1"
#define HEADING "\xD4\xCB\xD0\xD0\xCA\xB1\xB3\xF6\xB4\xED!"
#define CODE_LABEL "\xB4\xED\xCE\xF3\xB4\xFA\xC2\xEB\xA3\xBA"
#define MESSAGE_LABEL "\xB4\xED\xCE\xF3\xD0\xC5\xCF\xA2\xA3\xBA"
#define START_FAILED "\xD4\xD8\xC8\xEB\xC6\xF4\xB6\xAF\xB4\xB0\xBF\xDA\xCA\xA7\xB0\xDC"
#define INDEX_BELOW_ONE \
  "\xCA\xFD\xD7\xE9\xB3\xC9\xD4\xB1\xD2\xFD\xD3\xC3\xCF\xC2\xB1\xEA\xB1\xD8\xD0\xEB\xB4\xF3\xD3\xDA\xB5\xC8\xD3\xDA" "1"

// Code 0 drops the code line, and an empty or null message drops the message line. A blank line
// follows the heading and the code line.
const BoxTextCase kBoxTextCases[] = {
    {"own message, no code line", START_FAILED, 0, HEADING "\r\n\r\n" MESSAGE_LABEL START_FAILED "\r\n"},
    {"numbered code", INDEX_BELOW_ONE, 4, HEADING "\r\n\r\n" CODE_LABEL "4\r\n\r\n" MESSAGE_LABEL INDEX_BELOW_ONE "\r\n"},
    {"code without a message", "", 12, HEADING "\r\n\r\n" CODE_LABEL "12\r\n\r\n"},
    {"nothing at all", nullptr, 0, HEADING "\r\n\r\n"},
};

TEST(RuntimeErrorTest, BoxTextIsByteForByte) {
  for (const BoxTextCase& row : kBoxTextCases)
    EXPECT_EQ(BuildErrorBoxText(row.message, row.code), row.expected) << row.name;
}

TEST(RuntimeErrorTest, TableCodesCarryTheirMessages) {
  EXPECT_STREQ(RuntimeErrorMessage(4), INDEX_BELOW_ONE);
  // Codes 1 to 11 each have a message, while 0 and 12 fall outside the table.
  for (int code = 1; code <= 11; ++code) EXPECT_NE(RuntimeErrorMessage(code), nullptr) << code;
  EXPECT_EQ(RuntimeErrorMessage(0), nullptr);
  EXPECT_EQ(RuntimeErrorMessage(12), nullptr);
}

TEST(RuntimeErrorTest, ReportReachesTheReporterWithCodeAndMessage) {
  // The catcher must outlive the call so the report throws instead of exiting. The return inside
  // the catch skips the FAIL below.
  RuntimeErrorCatcher catcher;
  try {
    ReportRuntimeError(4);
  } catch (const RuntimeErrorRaised& error) {
    EXPECT_EQ(error.code, 4);
    EXPECT_EQ(error.message, INDEX_BELOW_ONE);
    return;
  }
  FAIL() << "the report returned";
}

TEST(RuntimeErrorTest, DefaultReportPrintsTheBoxAndExitsWithMinusOne) {
#ifdef _WIN32
  const int exitCode = -1;
#else
  const int exitCode = 255;  // -1 as the shell sees it
#endif
  // EXPECT_EXIT runs the report in a child process and matches the heading as a regular expression
  // against its stderr.
  EXPECT_EXIT(ReportRuntimeErrorMessage(START_FAILED), ::testing::ExitedWithCode(exitCode), HEADING);
}

}  // namespace
