/*
 * Connects three script commands to their controls. Each command reads a unit reference from
 * argument 0 as a low/high pair, finds the live control with FindLiveUnit, passes the low words of
 * the other arguments on, and stores the boolean answer in the result.
 */
#include "controls/method_commands.h"

#include "app/dispatch.h"
#include "controls/control_types.h"

// A unit that does not exist or is not loaded ends the program (FindLiveUnit).

void OpenCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  const ArgumentTriple& unit = ArgumentAt(argumentCount, arguments, 0);
  SetBoolResult(result, CommonDlgOpen(FindLiveUnit(unit.low, unit.high)));
}

void IsSelectedCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  const ArgumentTriple& unit = ArgumentAt(argumentCount, arguments, 0);
  const ArgumentTriple& row = ArgumentAt(argumentCount, arguments, 1);
  // The row is the second argument's low word read as a signed 32-bit value, so a negative row
  // makes ListBoxIsSelected answer false.
  SetBoolResult(result, ListBoxIsSelected(FindLiveUnit(unit.low, unit.high), static_cast<std::int32_t>(row.low)));
}

void SetSelectedCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  const ArgumentTriple& unit = ArgumentAt(argumentCount, arguments, 0);
  const ArgumentTriple& row = ArgumentAt(argumentCount, arguments, 1);
  const ArgumentTriple& selected = ArgumentAt(argumentCount, arguments, 2);
  // A nonzero low word selects the row and zero clears it.
  SetBoolResult(result, ListBoxSetSelected(FindLiveUnit(unit.low, unit.high), static_cast<std::int32_t>(row.low),
                                           selected.low != 0));
}
