#pragma once
// The name a control gives screen readers and tools: the remark its description holds,
// answered to WM_GETTEXT without being drawn, for controls whose face shows no text.
#include <windows.h>

#include <cstdint>

// Answers WM_GETTEXT and WM_GETTEXTLENGTH with the unit's remark; false for any other
// message, or when the unit has no remark (the system's own answer then stands).
bool AnswerUnitName(std::uint32_t windowId, std::uint32_t unitId, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT* answer);
