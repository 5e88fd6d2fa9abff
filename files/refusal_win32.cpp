// What the system underneath says of a folder: whether this process runs
// under Wine, the Linux path Wine maps a path to, and why a write in a folder
// was refused.
#include "files/filesystem_win32.h"

#include <windows.h>

#include "base/wide_win32.h"

namespace veltrask::files {
namespace {

// Wine's own exports: ntdll's wine_get_version is there only under Wine;
// kernel32's wine_get_unix_file_name gives the Linux path of a path, in a
// block of the process heap, or null.
using UnixFileName = char*(CDECL*)(LPCWSTR);

bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace

std::string Win32FileSystem::PathUnderWine(const std::string& path) {
  if (!UnderWine()) return {};
  const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  const auto unix_name = reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel32, "wine_get_unix_file_name")));
  if (unix_name == nullptr) return {};
  char* name = unix_name(Wide(path).c_str());
  if (name == nullptr) return {};
  std::string linux_path = name;
  HeapFree(GetProcessHeap(), 0, name);
  // Wine keeps the path's final separator; Linux names a folder without it.
  while (linux_path.size() > 1 && linux_path.back() == '/') linux_path.pop_back();
  return linux_path;
}

WriteRefusal Win32FileSystem::WhyWriteRefused(const std::string& folder) {
  WriteRefusal refusal;
  refusal.disk_folder = PathUnderWine(folder);
  if (!refusal.disk_folder.empty()) refusal.system = WriteRefusal::System::kWine;
  return refusal;
}

}  // namespace veltrask::files
