/*
 * Answers a unit's text queries with its stored remark. The window is looked up in the store and
 * the unit is found by its id. The remark is converted from GBK to wide text before it is counted
 * or copied.
 */
#include "app/unit_name.h"

#include <algorithm>
#include <string>

#include "app/window_store.h"
#include "base/text_conversion.h"

bool AnswerUnitName(std::uint32_t windowId, std::uint32_t unitId, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT* answer) {
  if (message != WM_GETTEXT && message != WM_GETTEXTLENGTH) return false;
  const WindowRecord* record = FindStoredWindow(windowId);
  const int index = record != nullptr ? FindUnitIndex(*record, unitId) : -1;
  if (index < 0 || record->units[static_cast<std::size_t>(index)].remark.empty()) return false;
  const std::wstring name = WideFromGbk(record->units[static_cast<std::size_t>(index)].remark);
  if (message == WM_GETTEXTLENGTH) {
    *answer = static_cast<LRESULT>(name.size());
    return true;
  }
  // As the system does: at most the buffer's size less one, always terminated.
  auto* buffer = reinterpret_cast<wchar_t*>(lParam);
  if (buffer == nullptr || wParam == 0) {
    *answer = 0;
    return true;
  }
  // With a buffer of 5 and a remark of 7 characters, 4 characters are copied, the fifth slot takes
  // the terminator, and the answer is 4.
  const std::size_t copied = std::min<std::size_t>(name.size(), wParam - 1);
  name.copy(buffer, copied);
  buffer[copied] = L'\0';
  *answer = static_cast<LRESULT>(copied);
  return true;
}
