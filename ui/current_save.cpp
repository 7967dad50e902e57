// The one save editor of the run, below the handlers and the start routine that use it.
#include "editor/save_editor.h"
#include "ui/program.h"

namespace {
SaveEditor editor;
}  // namespace

SaveEditor& Editor() { return editor; }
