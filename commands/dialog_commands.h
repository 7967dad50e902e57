#pragma once
// The message box command (Windows only).
#include <string>

#include "commands/values.h"

// Shows the content as text in a modal box without owner and answers which button
// closed it: OK 0, Cancel 1, Abort 2, Retry 3, Ignore 4, Yes 5, No 6. The style is
// MessageBox's; it is task-modal unless it asks to be system-modal. A null title means
// the default "信息：".
int InfoBox(const ArgumentTriple& content, int style = 0, const char* title = nullptr);
int InfoBox(const char* text, int style = 0, const char* title = nullptr);
// The same, owned by a window (an HWND): modal for it alone, and it is active again once the
// box closes, so keys reach it without a click. A null owner is InfoBox.
int InfoBoxOwnedBy(void* owner, const char* text, int style = 0, const char* title = nullptr);

// The steps of InfoBox around the box itself.
// Numbers, texts, truth values and dates as ToText gives them; anything else is empty.
std::string InfoBoxText(const ArgumentTriple& content);
unsigned InfoBoxStyle(int style);
int InfoBoxAnswer(int buttonId);

void InfoBoxCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments);
