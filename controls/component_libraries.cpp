// The seven types of the program's windows in their component libraries: the window, the
// edit box, the list box, the common dialog and the picture button in the first, the
// transparent label in the second and the super button in the third.
#include "controls/component_libraries.h"

#include "app/window_type.h"
#include "controls/control_types.h"

namespace {

// Type number n sits at n - 1; the numbers between are types no window of the program uses.
const TypeDescriptor* const kStandardTypes[0x2D] = {
    &kWindowType,   nullptr, nullptr, nullptr, &kEditBoxType,  // 0x01, 0x05
    nullptr,        nullptr, nullptr, nullptr, nullptr,
    nullptr,        nullptr, nullptr, nullptr, &kListBoxType,  // 0x0F
    nullptr,        nullptr, nullptr, nullptr, nullptr,
    nullptr,        nullptr, nullptr, nullptr, nullptr,
    nullptr,        nullptr, nullptr, nullptr, nullptr,
    &kCommonDlgType, nullptr, nullptr, nullptr, nullptr,       // 0x1F
    nullptr,        nullptr, nullptr, nullptr, nullptr,
    nullptr,        nullptr, nullptr, nullptr, &kPicBtnType,   // 0x2D
};
const TypeDescriptor* const kLabelTypes[5] = {nullptr, nullptr, nullptr, nullptr, &kTransLabelType};  // 0x05
const TypeDescriptor* const kButtonTypes[1] = {&kSuperBtnType};                                       // 0x01

const ComponentLibraryDescriptor kStandardLibrary = {
    kComponentLibraryMagic, "00000000000000000000000000000001", {1, 0}, "standard controls",
    sizeof kStandardTypes / sizeof kStandardTypes[0], kStandardTypes, 0, nullptr, nullptr};
const ComponentLibraryDescriptor kLabelLibrary = {
    kComponentLibraryMagic, "00000000000000000000000000000002", {1, 0}, "transparent label",
    sizeof kLabelTypes / sizeof kLabelTypes[0], kLabelTypes, 0, nullptr, nullptr};
const ComponentLibraryDescriptor kButtonLibrary = {
    kComponentLibraryMagic, "00000000000000000000000000000003", {1, 0}, "super button",
    sizeof kButtonTypes / sizeof kButtonTypes[0], kButtonTypes, 0, nullptr, nullptr};

}  // namespace

const ComponentLibraryDescriptor* const kComponentLibraries[kComponentLibraryCount] = {
    &kStandardLibrary, &kLabelLibrary, &kButtonLibrary};
