#pragma once
// The method commands of the common dialog and the list box: command functions whose
// first argument is a unit reference, reaching the live control through the frame.
#include "commands/values.h"

// `Open`: true when the user chose a file.
void OpenCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
// `IsSelected` (row, 0-based): false for a row out of range.
void IsSelectedCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
// `SetSelected` (row, 0-based; selected): false for a row out of range.
void SetSelectedCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
