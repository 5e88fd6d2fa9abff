// Runs a program as a player without administrator rights runs it: with the
// limited token that Windows links to an elevated one.
//
//   e2e_limited PROGRAM [ARGUMENT...]
//
// waits for PROGRAM and ends with its exit code (125 when it could not be
// started). Wine gives every process an elevated token, and its limited twin
// (TokenLinkedToken) reports TokenElevationTypeLimited, not elevated; Wine's
// "runas" verb starts a program with the caller's token, so what such a
// program starts is limited too.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/wide_win32.h"
#include "apply/elevation.h"

namespace {

constexpr int kNotStarted = 125;

int Fail(const char* what) {
  std::fprintf(stderr, "e2e_limited: %s: %s\n", what,
               veltrask::SystemErrorText(GetLastError()).c_str());
  return kNotStarted;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) {
    std::fputs("usage: e2e_limited PROGRAM [ARGUMENT...]\n", stderr);
    return 2;
  }
  HANDLE own = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &own)) return Fail("OpenProcessToken");
  TOKEN_LINKED_TOKEN linked = {};
  DWORD size = 0;
  if (!GetTokenInformation(own, TokenLinkedToken, &linked, sizeof(linked), &size)) {
    return Fail("TokenLinkedToken");
  }
  CloseHandle(own);
  HANDLE token = nullptr;
  if (!DuplicateTokenEx(linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                        TokenPrimary, &token)) {
    return Fail("DuplicateTokenEx");
  }
  CloseHandle(linked.LinkedToken);

  // The program's name is quoted whole (a path has no quotes); the arguments
  // as the restart writes them.
  std::vector<std::string> arguments;
  for (int i = 2; i < argc; ++i) arguments.push_back(veltrask::Narrow(argv[i]));
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  if (!arguments.empty()) command += L" " + veltrask::Wide(veltrask::apply::WindowsCommandLine(arguments));

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessAsUserW(token, argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            nullptr, &startup, &process)) {
    return Fail("CreateProcessAsUserW");
  }
  CloseHandle(process.hThread);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = kNotStarted;
  GetExitCodeProcess(process.hProcess, &code);
  return static_cast<int>(code);
}
