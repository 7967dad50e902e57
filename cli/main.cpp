// jichuan-save: the save editor for players who script or are not on Windows.
#include <cstdio>
#include <string>

#include "cli/save_command.h"
#include "cli/text_encoding.h"

int main(int argumentCount, char** arguments) {
  PrepareStandardStreams();
  std::string out, error;
  int status = RunSaveCommand(CommandLineArguments(argumentCount, arguments), &out, &error);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // A full disk or a closed pipe shows only in the stream's error flag or at the flush.
  bool written = std::fflush(stdout) == 0 && !std::ferror(stdout);
  // One line on error: the command's own failure, when it has one, says more.
  if (!written && error.empty()) error += "jichuan-save: cannot write the standard output\n";
  std::fwrite(error.data(), 1, error.size(), stderr);
  std::fflush(stderr);
  if (!written && status == 0) return 1;
  return status;
}
