#pragma once
// Turns the run-time error report into an exception for the length of a test, so a
// test can check the message and code instead of the process ending.
#include <string>

#include "base/runtime_error.h"

struct RuntimeErrorRaised {
  std::string message;
  int code;
};

class RuntimeErrorCatcher {
 public:
  RuntimeErrorCatcher() : previous_(SetRuntimeErrorReporter(Throw)) {}
  ~RuntimeErrorCatcher() { SetRuntimeErrorReporter(previous_); }
  RuntimeErrorCatcher(const RuntimeErrorCatcher&) = delete;
  RuntimeErrorCatcher& operator=(const RuntimeErrorCatcher&) = delete;

 private:
  [[noreturn]] static void Throw(const char* message, int code) {
    throw RuntimeErrorRaised{message != nullptr ? message : "", code};
  }
  RuntimeErrorReporter previous_;
};
