#pragma once
// One line appended to a test program's log file, opened and closed each time so that a
// test reading the file sees every line already written, whatever the program does next.
#include <cstdarg>
#include <cstdio>
#include <string>

inline void AppendLogLine(const std::string& path, const char* format, ...) {
  FILE* log = std::fopen(path.c_str(), "ab");
  if (log == nullptr) return;
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(log, format, arguments);
  va_end(arguments);
  std::fputc('\n', log);
  std::fclose(log);
}
