/*
 * Answers WM_GETOBJECT for a control's client object by wrapping the system's standard accessible
 * object for the window in AccessibleControl. The wrapper takes each question from the control's
 * AccessibleAnswers table when the table has a routine for it, and hands it to the standard object
 * otherwise. With a rowCount routine, the rows become simple children numbered from 1 and are
 * answered from the table. The wrapper owns one reference to the standard object and starts with
 * one of its own, which AnswerAccessibleObject drops once LresultFromObject has taken its own.
 */
#include "app/accessibility.h"

#include <new>

#include "app/system_libraries.h"

namespace {

// Mingw's import library declares the interface id but its data does not link as a
// constant: the id is defined here.
constexpr IID kAccessibleInterface = {0x618736E0, 0x3C3D, 0x11CF, {0x81, 0x0C, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// Copies the string by its length, so embedded nulls survive. It answers null when the routine
// could not be found or the allocation failed.
BSTR NewText(const std::wstring& text) {
  static const auto allocate = SystemFunction<decltype(SysAllocStringLen)>(kAllocateSystemText);
  return allocate != nullptr ? allocate(text.c_str(), static_cast<UINT>(text.size())) : nullptr;
}

// E_OUTOFMEMORY covers both a failed allocation and a missing allocation routine, and *out is null
// then.
HRESULT AnswerText(const std::wstring& text, BSTR* out) {
  if (out == nullptr) return E_INVALIDARG;
  *out = NewText(text);
  return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

// Only a VT_I4 child id can name the control itself, so callers pass any other variant type on to
// the standard object.
bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

// The standard object does the work; the control's table says what it knows better.
class AccessibleControl final : public IAccessible {
 public:
  // Takes over the caller's reference to `standard`, released in the destructor. It keeps
  // `answers` by reference, so the table must stay alive as long as a client can reach this
  // object.
  AccessibleControl(HWND control, IAccessible* standard, const AccessibleAnswers& answers)
      : control_(control), standard_(standard), answers_(answers) {}
  ~AccessibleControl() { standard_->Release(); }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    // IAccessible derives from IDispatch and IUnknown, so one pointer answers all three ids.
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDispatch) || IsEqualIID(id, kAccessibleInterface)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    // The count starts at 1 for the creator. The last Release deletes the object, and the
    // destructor then releases the standard object.
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
  }

  // IDispatch: the interface is reached by its methods only.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    // Zero type infos tells a client there is no type library to drive Invoke with.
    if (count != nullptr) *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return E_NOTIMPL;
  }

  // IAccessible
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override { return standard_->get_accParent(parent); }
  HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
    // With a rowCount routine the rows are the only children, and the standard object's own count
    // is not consulted.
    if (answers_.rowCount == nullptr) return standard_->get_accChildCount(count);
    if (count == nullptr) return E_POINTER;
    *count = answers_.rowCount(control_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override {
    if (answers_.rowCount == nullptr) return standard_->get_accChild(child, out);
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // S_FALSE with a null object reports a child that has no object of its own. An id outside the
    // rows is rejected.
    return IsRow(child) ? S_FALSE : E_INVALIDARG;  // rows are simple elements
  }
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (IsRow(child) && answers_.rowName != nullptr) return AnswerText(answers_.rowName(control_, child.lVal), name);
    if (IsSelf(child) && answers_.name != nullptr) return AnswerText(answers_.name(control_), name);
    return standard_->get_accName(child, name);
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (IsSelf(child) && answers_.value != nullptr) return AnswerText(answers_.value(control_), value);
    return standard_->get_accValue(child, value);
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return standard_->get_accDescription(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (role == nullptr) return E_POINTER;
    // The control and its rows both take their role from the table, even when that role is 0. Any
    // other child goes to the standard object.
    if (!IsSelf(child) && !IsRow(child)) return standard_->get_accRole(child, role);
    role->vt = VT_I4;
    role->lVal = IsSelf(child) ? answers_.role : answers_.rowRole;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!IsRow(child)) return standard_->get_accState(child, state);
    if (state == nullptr) return E_POINTER;
    state->vt = VT_I4;
    // A row is always selectable. It is also selected only when rowSelected exists and answers
    // true for that row.
    state->lVal = STATE_SYSTEM_SELECTABLE |
                  (answers_.rowSelected != nullptr && answers_.rowSelected(control_, child.lVal) ? STATE_SYSTEM_SELECTED : 0);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override { return standard_->get_accHelp(child, help); }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
    return standard_->get_accHelpTopic(file, child, topic);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* keys) override {
    return standard_->get_accKeyboardShortcut(child, keys);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override { return standard_->get_accFocus(focus); }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    return standard_->get_accSelection(selection);
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    // This is a fixed text from the table; a null pointer leaves the answer to the standard
    // object.
    if (IsSelf(child) && answers_.defaultAction != nullptr) return AnswerText(answers_.defaultAction, action);
    return standard_->get_accDefaultAction(child, action);
  }
  HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override { return standard_->accSelect(flags, child); }
  HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override {
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
    return standard_->accHitTest(x, y, child);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    // The table's routine runs for the control itself, and S_OK is answered whatever it does. Rows
    // and other children go to the standard object.
    if (!IsSelf(child) || answers_.doDefaultAction == nullptr) return standard_->accDoDefaultAction(child);
    answers_.doDefaultAction(control_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

 private:
  bool IsRow(const VARIANT& child) const {
    // Calls rowCount on every check, so the range follows the control's current rows: with 3 rows,
    // ids 1 to 3 are rows and 0 or 4 are not.
    return answers_.rowCount != nullptr && child.vt == VT_I4 && child.lVal >= 1 && child.lVal <= answers_.rowCount(control_);
  }

  LONG references_ = 1;
  HWND control_;
  IAccessible* standard_;
  const AccessibleAnswers& answers_;
};

}  // namespace

// Allocates one more wide character than the reported length, for the terminator. It then trims to
// the count GetWindowTextW actually copied, which may be fewer.
std::wstring WindowTextOf(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return std::wstring();
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, &text[0], length + 1)));
  return text;
}

LRESULT AnswerAccessibleObject(HWND control, WPARAM wParam, LPARAM lParam, const AccessibleAnswers& answers) {
  // The object id is compared as a LONG in its low 32 bits, because OBJID_CLIENT is negative and
  // lParam may carry it with or without sign extension.
  if (static_cast<LONG>(lParam) != static_cast<LONG>(OBJID_CLIENT)) return 0;
  static const auto createStandard = SystemFunction<decltype(CreateStdAccessibleObject)>(kCreateStandardAccessible);
  static const auto answerWith = SystemFunction<decltype(LresultFromObject)>(kAnswerWithObject);
  if (createStandard == nullptr || answerWith == nullptr) return 0;
  IAccessible* standard = nullptr;
  if (FAILED(createStandard(control, OBJID_CLIENT, kAccessibleInterface, reinterpret_cast<void**>(&standard))) ||
      standard == nullptr)
    return 0;
  // The wrapper now owns the standard object's reference, so when the wrapper cannot be made, that
  // reference is given back here.
  auto* object = new (std::nothrow) AccessibleControl(control, standard, answers);
  if (object == nullptr) {
    standard->Release();
    return 0;
  }
  // The answer holds its own reference; ours goes.
  const LRESULT answer = answerWith(kAccessibleInterface, wParam, static_cast<IAccessible*>(object));
  object->Release();
  // LresultFromObject gives a negative HRESULT on failure, so anything not positive becomes 0 and
  // the system answers instead.
  return answer > 0 ? answer : 0;
}
