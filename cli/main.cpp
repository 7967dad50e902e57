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
  std::fwrite(error.data(), 1, error.size(), stderr);
  return std::fflush(stdout) == 0 || status != 0 ? status : 1;
}
