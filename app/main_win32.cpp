/*
 * Windows entry point: the application frame's result becomes the process exit code.
 */
#include <windows.h>

#include "app/frame.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) { return RunApplicationFrame(instance); }
