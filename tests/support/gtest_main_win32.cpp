// main() of the Windows test programs: GoogleTest's own, and then the end of
// every other thread of the process before the process ends.
//
// GoogleTest on Windows starts a thread in every test program, the watcher
// that frees the main thread's per-thread values when that thread ends; it
// waits in the wineserver for as long as the program runs. Wine 8 now and then
// crashes a process that exits while another of its threads waits in the
// server: the thread handles the signal that ends it while the process is
// already going away, and the program ends with SIGSEGV after gtest's
// "[ PASSED ]" (about one exit in four hundred when many Wine programs start
// and end at once). Ended and waited for while the process still runs, no
// such thread is left when it exits.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

namespace {

void EndOtherThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return;
  const DWORD process = GetCurrentProcessId();
  const DWORD self = GetCurrentThreadId();
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more;
       more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
    HANDLE thread = OpenThread(THREAD_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    if (TerminateThread(thread, 0)) WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  EndOtherThreads();
  return result;
}
