/*
 * Carries text and error codes across the wide Windows API, handing UTF-8 to the rest of the
 * program, except for ThisExePath, which stays wide.
 */
#include "base/wide_win32.h"

#include <windows.h>

#include "base/text.h"

namespace veltrask {

// On Windows wchar_t is a UTF-16 unit, so the conversions reuse the portable ones.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring Wide(const std::string& utf8) {
  const std::u16string u16 = Utf8ToUtf16(utf8);
  return std::wstring(u16.begin(), u16.end());
}

std::string Narrow(const std::wstring& wide) {
  return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

std::string SystemErrorText(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system writes a pointer through this argument, hence the cast and the
  // LocalFree. IGNORE_INSERTS leaves marks such as %1 as they are, since no values are passed for
  // them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  if (text.empty()) return "Error " + std::to_string(code) + ".";
  return Narrow(text);
}

std::wstring ThisExePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (got == 0) return {};
    // A cut-off path returns the full buffer size, so only a smaller count proves that the path is
    // whole.
    if (got < path.size()) {
      path.resize(got);
      return path;
    }
    // Doubling from 260 goes through 16640 to 33280, the last size tried.
    if (path.size() >= 32768) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return {};
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace veltrask
