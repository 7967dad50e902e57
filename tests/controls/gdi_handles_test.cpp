// Owned GDI handles under Wine: a window shape the system refuses is not
// left behind as a GDI object, and one it takes becomes the window's shape.
#include "app/gdi_handles.h"

#include <gtest/gtest.h>

namespace {

HWND MakeWindow() {
  return CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 40, 40, nullptr, nullptr, GetModuleHandleW(nullptr),
                         nullptr);
}

TEST(GiveWindowRegion, RefusedRegionIsDeletedAndTakenOneLives) {
  HWND destroyed = MakeWindow();
  ASSERT_NE(destroyed, nullptr);
  DestroyWindow(destroyed);
  HWND live = MakeWindow();
  ASSERT_NE(live, nullptr);
  struct Case {
    const char* name;
    HWND window;
    bool taken;
  } cases[] = {
      {"a destroyed window", destroyed, false},
      {"no window", nullptr, false},
      {"a live window", live, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HRGN region = CreateRectRgn(0, 0, 20, 20);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(GiveWindowRegion(c.window, OwnedRegion(region)), c.taken);
    // A refused region is no object any more; a taken one is the system's to keep or drop.
    if (!c.taken) {
      EXPECT_EQ(GetObjectType(region), 0u);
    }
  }
  HRGN shape = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(live, shape), SIMPLEREGION);
  DeleteObject(shape);
  DestroyWindow(live);
}

}  // namespace
