#include "locate/places_win32.h"

#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <utility>

#include "base/path.h"
#include "base/text.h"
#include "base/shell_win32.h"
#include "base/wide_win32.h"
#include "game/game.h"

namespace veltrask::locate {
namespace {

// Carries no Wow6432Node part: the KEY_WOW64 flag given when the key is opened picks the view.
constexpr const wchar_t* kUninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Start-menu folders are not nested deeper than this by any installer.
constexpr int kShortcutDepth = 4;

// The folder of a file path, with its backslash; empty when it has none.
std::wstring FolderOf(const std::wstring& path) {
  const size_t sep = path.find_last_of(L"\\/");
  return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep + 1);
}

// The last write time in whole seconds since 1970, or 0 when the file cannot be looked up. A
// record whose exe is gone therefore stays in the list, with time 0.
std::int64_t TimeOf(const std::wstring& path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
  ULARGE_INTEGER t;
  t.LowPart = data.ftLastWriteTime.dwLowDateTime;
  t.HighPart = data.ftLastWriteTime.dwHighDateTime;
  // FILETIME counts 100 ns from 1601; 11644473600 s lie between 1601 and 1970.
  return static_cast<std::int64_t>(t.QuadPart / 10000000ull) - 11644473600ll;
}

// A REG_SZ or REG_EXPAND_SZ value of `key` (expanded); empty when there is
// none or it cannot be read.
std::wstring StringValue(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  // Asks for type and size first, so that the buffer fits. A value that grows before the second
  // query makes that query fail and counts as empty.
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || bytes > 65536) {
    return {};
  }
  // One unit more than the data, as a REG_SZ may lack its terminator.
  std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&text[0]), &bytes) !=
      ERROR_SUCCESS) {
    return {};
  }
  // Cuts at the first terminator, whether it came with the data or is the spare unit.
  text.resize(wcsnlen(text.c_str(), text.size()));
  if (type == REG_EXPAND_SZ) {
    std::wstring expanded(32768, L'\0');
    const DWORD n = ExpandEnvironmentStringsW(text.c_str(), &expanded[0], 32768);
    // n counts the terminator, hence n - 1. An n above 32768 is the size that would have been
    // needed; the text then stays unexpanded.
    if (n > 0 && n <= 32768) text = expanded.substr(0, n - 1);
  }
  return text;
}

// "\"C:\Games\NFS\speed.exe\",0" -> "C:\Games\NFS\speed.exe": DisplayIcon
// holds an icon's file, maybe quoted, maybe with the icon's index behind it.
std::wstring IconFile(std::wstring text) {
  // In a quoted text the closing quote ends the path, so a comma inside the quotes is kept.
  // Without a closing quote, everything after the first one is taken.
  if (!text.empty() && text[0] == L'"') {
    const size_t end = text.find(L'"', 1);
    return text.substr(1, end == std::wstring::npos ? std::wstring::npos : end - 1);
  }
  const size_t comma = text.rfind(L',');
  if (comma != std::wstring::npos) text.erase(comma);
  return text;
}

// Both phrases must occur, but not side by side, so "Need for Speed(TM) Most Wanted" matches. They
// are written in lower case because they are compared with folded text.
bool NamesTheGame(const std::string& display_name) {
  const std::string folded = FoldCase(display_name);
  return folded.find("need for speed") != std::string::npos &&
         folded.find("most wanted") != std::string::npos;
}

void UninstallEntries(std::vector<FolderCandidate>& found) {
  const HKEY roots[] = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};
  const REGSAM views[] = {KEY_WOW64_32KEY, KEY_WOW64_64KEY};
  for (HKEY root : roots) {
    for (REGSAM view : views) {
      HKEY list = nullptr;
      if (RegOpenKeyExW(root, kUninstallKey, 0, KEY_READ | view, &list) != ERROR_SUCCESS) continue;
      for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD length = 256;
        const LONG status = RegEnumKeyExW(list, i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) break;
        HKEY entry = nullptr;
        if (RegOpenKeyExW(list, name, 0, KEY_QUERY_VALUE | view, &entry) != ERROR_SUCCESS) continue;
        const std::string display = Narrow(StringValue(entry, L"DisplayName"));
        std::wstring folder = StringValue(entry, L"InstallLocation");
        if (folder.empty()) folder = FolderOf(IconFile(StringValue(entry, L"DisplayIcon")));
        RegCloseKey(entry);
        if (!NamesTheGame(display) || folder.empty()) continue;
        if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
        FolderCandidate record{"Installed programs", "\"" + display + "\"", {"", Narrow(folder)},
                               TimeOf(folder + Wide(game::kGameExe))};
        // The two views of HKEY_CURRENT_USER's key are one key (its Software
        // is not redirected), as are both views of every key on a 32-bit
        // system: an entry read again counts once.
        const bool again = std::any_of(found.begin(), found.end(), [&](const FolderCandidate& f) {
          return f.note == record.note && f.place == record.place;
        });
        if (!again) found.push_back(std::move(record));
      }
      RegCloseKey(list);
    }
  }
}

// The target of the shortcut `file` when it is the game's exe; empty when it
// is another or cannot be read. The path that the link keeps names the exe;
// the whole path then comes from the link's item list, whose names are
// UTF-16: Wine's GetPath gives the path in the ANSI code page, where a name
// outside that code page has become "?" ("C:\Spiele\NFS ???\speed.exe").
std::wstring GameExeTarget(IShellLinkW* link, IPersistFile* persist, const std::wstring& file) {
  if (FAILED(persist->Load(file.c_str(), STGM_READ))) return {};
  std::wstring target(32768, L'\0');
  if (link->GetPath(&target[0], 32768, nullptr, SLGP_RAWPATH) != S_OK) return {};
  target.resize(wcsnlen(target.c_str(), target.size()));
  std::wstring expanded(32768, L'\0');
  const DWORD n = ExpandEnvironmentStringsW(target.c_str(), &expanded[0], 32768);
  if (n > 0 && n <= 32768) target = expanded.substr(0, n - 1);
  if (!game::IsGameExe(Narrow(target))) return {};
  PIDLIST_ABSOLUTE items = nullptr;
  if (link->GetIDList(&items) == S_OK && items != nullptr) {
    const bool named = shell32::SHGetPathFromIDListEx(items, &expanded[0], 32768, GPFIDL_DEFAULT);
    CoTaskMemFree(items);
    expanded.resize(named ? wcsnlen(expanded.c_str(), expanded.size()) : 0);
    if (game::IsGameExe(Narrow(expanded))) return expanded;
  }
  return target;
}

void Shortcuts(IShellLinkW* link, IPersistFile* persist, const std::wstring& folder, int depth,
               std::vector<FolderCandidate>& found) {
  WIN32_FIND_DATAW entry;
  const HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names, folders;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A junction or link could lead back up: only real folders are entered.
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) folders.push_back(name);
    } else if (name.size() > 4 && EqualsIgnoringCase(Narrow(name.substr(name.size() - 4)), ".lnk")) {
      names.push_back(name);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(names.begin(), names.end());
  std::sort(folders.begin(), folders.end());
  for (const std::wstring& name : names) {
    const std::wstring target = GameExeTarget(link, persist, folder + name);
    if (target.empty()) continue;
    found.push_back({"Start menu", "shortcut \"" + Narrow(name.substr(0, name.size() - 4)) + "\"",
                     {"", Narrow(FolderOf(target))}, TimeOf(target)});
  }
  if (depth + 1 >= kShortcutDepth) return;
  for (const std::wstring& sub : folders) Shortcuts(link, persist, folder + sub + L"\\", depth + 1, found);
}

void StartMenuShortcuts(std::vector<FolderCandidate>& found) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  IShellLinkW* link = nullptr;
  IPersistFile* persist = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    for (REFKNOWNFOLDERID id : {FOLDERID_CommonPrograms, FOLDERID_Programs}) {
      PWSTR path = nullptr;
      if (shell32::SHGetKnownFolderPath(id, 0, nullptr, &path) == S_OK && path != nullptr) {
        Shortcuts(link, persist, std::wstring(path) + L"\\", 0, found);
      }
      CoTaskMemFree(path);
    }
  }
  if (persist != nullptr) persist->Release();
  if (link != nullptr) link->Release();
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace

// The prefix is ignored, as there is one machine. The pointer is to a member: the caller must not
// delete it or use it after this object is gone.
registry::RegistryAccess* Win32Places::Open(const PrefixFolder&, View view) {
  return view == View::k32 ? &view32_ : &view64_;
}

std::optional<Place> Win32Places::Load() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(memory_key_).c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  // One unit more than the data, as a REG_SZ may lack its terminator.
  std::wstring text(MAX_PATH, L'\0');
  std::optional<Place> entry;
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
      entry = Place{"", Narrow(text)};
    }
    break;
  }
  RegCloseKey(key);
  return entry;
}

std::string Win32Places::Save(const Place& entry) {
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

std::string Win32Places::DiskFolder(const Place& place) {
  std::wstring full(32768, L'\0');
  const DWORD n = GetFullPathNameW(Wide(place.folder).c_str(), 32768, &full[0], nullptr);
  if (n == 0 || n >= 32768) return place.folder;
  full.resize(n);
  return WithoutTrailingSeparators(Narrow(full));
}

// The Uninstall entries must come first: their check for repeats looks through the whole list. A
// shortcut to a folder already listed is added as a record of its own.
std::vector<FolderCandidate> Win32Places::Records() {
  std::vector<FolderCandidate> found;
  UninstallEntries(found);
  StartMenuShortcuts(found);
  return found;
}

LocatorSources Win32Places::Sources() {
  LocatorSources sources;
  sources.registry = this;
  sources.memory = this;
  sources.files = this;
  sources.program_folders = ProgramFolders();
  sources.records = this;
  return sources;
}

std::vector<std::string> ProgramFolders() {
  const std::wstring path = ThisExePath();
  std::vector<std::string> folders;
  const size_t name = path.find_last_of(L"\\/");
  if (name == std::wstring::npos) return {};
  std::wstring folder = path.substr(0, name + 1);
  folders.push_back(Narrow(folder));
  // Without its backslash the folder can be cut once more: "C:\Games\Tool\" gives "C:\Games\".
  // "C:\" becomes "C:", which has no separator left, so nothing is added above a drive's root.
  folder.pop_back();
  const size_t above = folder.find_last_of(L"\\/");
  if (above != std::wstring::npos) folders.push_back(Narrow(folder.substr(0, above + 1)));
  return folders;
}

}  // namespace veltrask::locate
