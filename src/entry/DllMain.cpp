// The DLL's entry point. The library keeps no per-process or per-thread state and joins no
// application framework, so loading and unloading have nothing to set up or tear down.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
    return TRUE;
}
