// Keeps the Wine desktop up while bench/run measures start-ups. Wine starts
// the desktop process (explorer.exe /desktop) for the first program that opens
// a window and closes it about a second after the last such program has gone;
// a start-up measured without it would mostly time the desktop's own start.
// This program holds a hidden window until its standard input reaches its end
// (bench/run keeps a pipe to it open and closes it when done), then ends.
#include <windows.h>

namespace {

// A pipe is not a waitable handle, so a thread reads it and tells the window's
// thread when it ends.
DWORD WINAPI WaitForEndOfInput(void* ui_thread) {
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  char byte;
  DWORD read = 0;
  while (ReadFile(input, &byte, 1, &read, nullptr) && read > 0) {
  }
  PostThreadMessageW(static_cast<DWORD>(reinterpret_cast<UINT_PTR>(ui_thread)), WM_QUIT, 0, 0);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // A window, never shown, ties the process to the desktop. Its thread keeps
  // taking messages: Wine sends some to every top-level window when another
  // program's window appears, and a window that does not answer holds them up.
  HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                instance, nullptr);
  if (!window) return 1;
  void* self = reinterpret_cast<void*>(static_cast<UINT_PTR>(GetCurrentThreadId()));
  HANDLE reader = CreateThread(nullptr, 0, WaitForEndOfInput, self, 0, nullptr);
  if (!reader) return 1;
  CloseHandle(reader);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}
