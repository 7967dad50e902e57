#pragma once
// show, set and items: the save editor's work over the same SaveEditor the window uses.
#include <string>

#include "cli/command_support.h"

int ShowCommand(const CommandRequest& request, std::string* out, std::string* error);
int SetCommand(const CommandRequest& request, std::string* out, std::string* error);
int ItemsCommand(const CommandRequest& request, std::string* out, std::string* error);
// Their paragraphs in --help, UTF-8, each line indented by two spaces.
std::string ShowHelp();
std::string SetHelp();
std::string ItemsHelp();
