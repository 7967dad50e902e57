#pragma once
// jichuan-save: the save editor on the command line. Runs one command over the same
// SaveEditor the window uses and answers the exit status: 0 done, 1 the save could not be
// opened or backed up, has no bag, or a read or write failed, 2 a usage error.
#include <string>
#include <vector>

#include "cli/command_support.h"

// arguments: the program's arguments in UTF-8, its name first. What the command prints
// goes to out, its one-line complaint to error; both in UTF-8.
int RunSaveCommand(const std::vector<std::string>& arguments, std::string* out, std::string* error);
