#pragma once
// backups and restore: the copies kept of a save, listed and put back.
#include <string>

#include "cli/command_support.h"

int BackupsCommand(const CommandRequest& request, std::string* out, std::string* error);
int RestoreCommand(const CommandRequest& request, std::string* out, std::string* error);
// Their paragraphs in --help, UTF-8, each line indented by two spaces.
std::string BackupsHelp();
std::string RestoreHelp();
