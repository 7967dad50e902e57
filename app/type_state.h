#pragma once
// A type's state kept with its window from WM_NCCREATE to WM_NCDESTROY, and the window
// classes the types register.
#include <windows.h>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/display_scale.h"
#include "app/type_interface.h"
#include "base/byte_reader.h"
#include "description/description.h"
#include "description/property_blocks.h"

// A type's state lives with its window under the type's own property name, so the
// window of another type never yields it.
template <typename State>
State* StateOf(HWND window) {
  return window != nullptr ? static_cast<State*>(GetPropW(window, State::kStateName)) : nullptr;
}
template <typename State>
std::unique_ptr<State> DetachState(HWND window) {
  return std::unique_ptr<State>(static_cast<State*>(RemovePropW(window, State::kStateName)));
}

// Registers the window class of a type (the window type's or a control's) on first use:
// the redraw and double-click class styles, the arrow cursor, no background brush and no
// icon. A class of that name with another procedure is not ours and cannot serve.
bool RegisterWindowClass(const wchar_t* name, WNDPROC procedure);

// Registers `name` on first use as a superclass of the system class `systemName`: the
// system's class record under its own name and procedure, so a control of the system's
// kind has its state from WM_NCCREATE on. `systemProcedure` receives the system's
// procedure, to which the procedure hands on what it does not handle.
bool RegisterSuperclass(const wchar_t* name, const wchar_t* systemName, WNDPROC procedure, WNDPROC& systemProcedure);

// What the state of every type holds: its window, its unit and its properties decoded
// through the stored layout the type owns. A type's state record adds its own fields.
template <const auto& Layout>
struct TypeState {
  using Properties = typename std::remove_reference_t<decltype(Layout)>::Properties;
  static DescriptionError Decode(ByteSpan block, Properties& properties) {
    return DecodeStoredBlock(Layout, block, properties);
  }
  static DescriptionError Encode(const Properties& properties, std::vector<std::uint8_t>& block) {
    return EncodeStoredBlock(Layout, properties, block);
  }

  HWND window = nullptr;
  std::uint32_t windowId = 0;
  std::uint32_t unitId = 0;
  Properties properties = DefaultsOf(Layout);
};

// The create prologue of every type: fresh state decoded from the stored block and told
// its unit; null for a block that cannot be read.
template <typename State>
std::unique_ptr<State> NewState(const CreateRequest& request) {
  auto state = std::make_unique<State>();
  if (State::Decode(request.propertyBlock, state->properties).Failed()) return nullptr;
  state->windowId = request.windowId;
  state->unitId = request.unitId;
  return state;
}

// In the procedure of a type with a window class of its own: at WM_NCCREATE the state
// handed to CreateChildWithState is attached, so no message after it meets the window without
// its state; WM_NCDESTROY frees it (DetachState). Null before WM_NCCREATE and when the
// state could not be attached, and the procedure then refuses WM_NCCREATE.
template <typename State>
State* AdoptState(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* owner = static_cast<std::unique_ptr<State>*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (owner != nullptr && *owner != nullptr && SetPropW(window, State::kStateName, owner->get())) {
      (*owner)->window = window;
      owner->release();
    }
  }
  return StateOf<State>(window);
}

// Makes the type's child window with the state, which the window owns from WM_NCCREATE
// on; null when there is no window, and the state is freed then.
template <typename State>
HWND CreateChildWithState(std::unique_ptr<State> state, const wchar_t* className, const wchar_t* text,
                          const CreateRequest& request, DWORD extendedStyle, DWORD style) {
  // The request's rectangle is in units: the child is placed in its parent's pixels.
  const DisplayScale scale = ScaleOf(request.parent);
  return CreateWindowExW(extendedStyle, className, text, style, scale.ToPixels(request.left),
                         scale.ToPixels(request.top), scale.ToPixels(request.width), scale.ToPixels(request.height),
                         request.parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(request.childId)),
                         GetModuleHandleW(nullptr), &state);
}

// The same for a type with a window class of its own, registered on first use.
template <typename State>
HWND CreateWithState(std::unique_ptr<State> state, const wchar_t* className, WNDPROC procedure,
                     const CreateRequest& request, DWORD extendedStyle, DWORD style) {
  if (!RegisterWindowClass(className, procedure)) return nullptr;
  return CreateChildWithState(std::move(state), className, L"", request, extendedStyle, style);
}
