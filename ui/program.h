#pragma once
// The program's one save editor, shared by its handlers.
#include "editor/save_editor.h"

SaveEditor& Editor();

// `jichuan.exe SAVE`: opens the save named on the command line as 打开 does, once the main
// window shows.
void OpenSaveGivenAtStart();
