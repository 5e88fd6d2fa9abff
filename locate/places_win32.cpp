#include "locate/places_win32.h"

#include <windows.h>

#include "base/wide_win32.h"

namespace veltrask::locate {

registry::RegistryAccess* Win32Places::Open(const PrefixFolder&, View view) {
  return view == View::k32 ? &view32_ : &view64_;
}

std::optional<FolderMemory::Entry> Win32Places::Load() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(memory_key_).c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // One unit more than the data, as a REG_SZ may lack its terminator.
  std::wstring text(MAX_PATH, L'\0');
  std::optional<Entry> entry;
  for (;;) {
    DWORD type = 0;
    DWORD bytes = static_cast<DWORD>((text.size() - 1) * sizeof(wchar_t));
    const LONG status = RegQueryValueExW(key, Wide(kMemoryValue).c_str(), nullptr, &type,
                                         reinterpret_cast<BYTE*>(&text[0]), &bytes);
    if (status == ERROR_MORE_DATA && bytes < (1u << 20)) {
      text.assign(bytes / sizeof(wchar_t) + 2, L'\0');
      continue;
    }
    if (status == ERROR_SUCCESS && type == REG_SZ) {
      text.resize(bytes / sizeof(wchar_t));
      while (!text.empty() && text.back() == L'\0') text.pop_back();
      entry = Entry{Narrow(text), ""};
    }
    break;
  }
  RegCloseKey(key);
  return entry;
}

std::string Win32Places::Save(const Entry& entry) {
  HKEY key = nullptr;
  LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, Wide(memory_key_).c_str(), 0, nullptr, 0,
                                KEY_SET_VALUE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return SystemErrorText(static_cast<DWORD>(status));
  const std::wstring text = Wide(entry.folder);
  status = RegSetValueExW(key, Wide(kMemoryValue).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? "" : SystemErrorText(static_cast<DWORD>(status));
}

LocatorSources Win32Places::Sources() {
  LocatorSources sources;
  sources.registry = this;
  sources.memory = this;
  sources.files = this;
  sources.program_folders = ProgramFolders();
  return sources;
}

std::vector<std::string> ProgramFolders() {
  const std::wstring path = ThisExePath();
  std::vector<std::string> folders;
  const size_t name = path.find_last_of(L"\\/");
  if (name == std::wstring::npos) return {};
  std::wstring folder = path.substr(0, name + 1);
  folders.push_back(Narrow(folder));
  folder.pop_back();
  const size_t above = folder.find_last_of(L"\\/");
  if (above != std::wstring::npos) folders.push_back(Narrow(folder.substr(0, above + 1)));
  return folders;
}

}  // namespace veltrask::locate
