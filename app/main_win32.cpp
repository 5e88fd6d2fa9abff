// Entry point of the Windows tool. The window arrives with the skinned panel.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
