/*
 * Shows a Windows message box for one value and maps the pressed button to a small answer.
 * InfoBoxText turns the value into GBK text, and InfoBoxStyle adds the task-modal bit. The text
 * and caption are widened from GBK before MessageBoxW, and InfoBoxAnswer renumbers the button id
 * it returns.
 */
#include "commands/dialog_commands.h"

#include <windows.h>

#include "base/memory.h"
#include "base/text_conversion.h"
#include "commands/conversions.h"

namespace {

constexpr char kDefaultTitle[] = "\xD0\xC5\xCF\xA2\xA3\xBA";  // "信息："
constexpr unsigned kSystemModal = 0x1000;
constexpr unsigned kTaskModal = 0x2000;

}  // namespace

// Byte sets, arrays and other tags give an empty text. ToText's block is copied and freed at once,
// and a null from ToText becomes an empty text.
std::string InfoBoxText(const ArgumentTriple& content) {
  bool shown = IsNumericTag(content.tag) || content.tag == kTagText || content.tag == kTagBool ||
               content.tag == kTagDateTime;
  if (!shown) return std::string();
  char* text = ToText(content);
  std::string copy = text != nullptr ? text : "";
  FreeMemory(text);
  return copy;
}

unsigned InfoBoxStyle(int style) {
  auto bits = static_cast<unsigned>(style);
  // Style 0 becomes 0x2000, and a style with 0x1000 set passes unchanged.
  return (bits & kSystemModal) != 0 ? bits : bits | kTaskModal;
}

int InfoBoxAnswer(int buttonId) {
  // Indexed by the system's button id: IDOK 1 to IDNO 7.
  constexpr int kAnswers[] = {0, 0, 1, 2, 3, 4, 5, 6};
  // Ids outside 1 to 7, including 0 when the box fails, answer 0, the same as OK.
  return buttonId >= IDOK && buttonId <= IDNO ? kAnswers[buttonId] : 0;
}

int InfoBox(const ArgumentTriple& content, int style, const char* title) {
  std::wstring text = WideFromGbk(InfoBoxText(content));
  std::wstring caption = WideFromGbk(title != nullptr ? title : kDefaultTitle);
  return InfoBoxAnswer(MessageBoxW(nullptr, text.c_str(), caption.c_str(), InfoBoxStyle(style)));
}

int InfoBox(const char* text, int style, const char* title) { return InfoBox(TextArgument(text), style, title); }

int InfoBoxOwnedBy(void* owner, const char* text, int style, const char* title) {
  if (owner == nullptr) return InfoBox(text, style, title);
  std::wstring wide = WideFromGbk(InfoBoxText(TextArgument(text)));
  std::wstring caption = WideFromGbk(title != nullptr ? title : kDefaultTitle);
  // Here the style is passed as given, without InfoBoxStyle adding the task-modal bit.
  return InfoBoxAnswer(MessageBoxW(static_cast<HWND>(owner), wide.c_str(), caption.c_str(), static_cast<unsigned>(style)));
}

void InfoBoxCommand(CommandResult* result, int argumentCount, const ArgumentTriple* arguments) {
  const ArgumentTriple& title = ArgumentAt(argumentCount, arguments, 2);
  const char* titleText = nullptr;
  // An omitted title stays null and gets the default caption, while a given title with no text
  // gives an empty caption.
  if (!IsOmitted(title)) {
    titleText = TextOfArgument(title);
    if (titleText == nullptr) titleText = "";
  }
  SetIntResult(result, InfoBox(ArgumentAt(argumentCount, arguments, 0),
                               ToInteger(ArgumentAt(argumentCount, arguments, 1)), titleText));
}
