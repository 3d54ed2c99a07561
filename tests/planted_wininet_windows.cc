// wininet.dll as an attacker would plant it beside the program or a map:
// loaded, it ends the process with status 86 (saying so on stderr, where it
// can), so that a test sees the program take a DLL from where it must not.

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    static const char kLoaded[] = "planted wininet.dll loaded\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), kLoaded, sizeof kLoaded - 1, &written, nullptr);
    ExitProcess(86);
  }
  return TRUE;
}
