#pragma once
// Run-time errors: one path ends the program for every programming or resource error.
// Nothing is thrown across the frame boundary; the report does not return.
#include <string>

// Codes 1 to 11 report the message of the table.
[[noreturn]] void ReportRuntimeError(int code);
// Code 0 with a message of its own (request 2027).
[[noreturn]] void ReportRuntimeErrorMessage(const char* message);
[[noreturn]] void ReportError(const char* message, int code);

// The message of a table code, or null outside 1..11.
const char* RuntimeErrorMessage(int code);
// The text of the error box, GBK bytes.
std::string BuildErrorBoxText(const char* message, int code);

// What ends the program: the frame shows the box and exits with -1; the portable
// default prints the box text to standard error. A reporter must not return.
using RuntimeErrorReporter = void (*)(const char* message, int code);
RuntimeErrorReporter SetRuntimeErrorReporter(RuntimeErrorReporter reporter);
