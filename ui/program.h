#pragma once
// The program's one save editor, shared by its handlers.
#include "editor/save_editor.h"

SaveEditor& Editor();
