// The module entry: the library needs no set-up and holds no state, so every
// notification simply succeeds.
#include "platform/win32/internal.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
