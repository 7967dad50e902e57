// jichuan-save: the save editor for players who script or are not on Windows.
#include <cstdio>
#include <string>

#include "cli/platform.h"
#include "cli/save_command.h"

int main(int argumentCount, char** arguments) {
  PrepareStandardStreams();
  std::string out, error;
  int status = RunSaveCommand(CommandLineArguments(argumentCount, arguments), &out, &error);
  bool written = WriteStandardStream(false, out);
  // One line on error: the command's own failure, when it has one, says more.
  if (!written && error.empty()) error += "jichuan-save: cannot write the standard output\n";
  WriteStandardStream(true, error);
  if (!written && status == 0) return 1;
  return status;
}
