// The fault table's platform hooks on Windows: the real registry (Wine's, in
// the test run), handles, and the system's message texts.
#include <windows.h>
#undef CopyFile

#include "base/wide_win32.h"
#include "registry/registry_win32.h"
#include "files/filesystem_win32.h"
#include "tests/reliability/fault_env.h"
#include "tests/support/fake_registry.h"

namespace veltrask::testing {

namespace fs = std::filesystem;

namespace {

// The game's key below HKEY_LOCAL_MACHINE, and its vendor's key above it.
const std::wstring kGameKey = Wide(kGameSubkey);
// Everything before the last backslash. It must stay below kGameKey, because globals of one source
// file are initialized from top to bottom.
const std::wstring kVendorKey = kGameKey.substr(0, kGameKey.rfind(L'\\'));
constexpr const wchar_t* kValue = L"Install Dir";
// The tool is a 32-bit program: it reads the 32-bit view, and so must the test
// write it (a 32-bit test is in that view already; the flag says so).
constexpr REGSAM kView = KEY_WOW64_32KEY;

// A key that cannot be opened for whatever reason, not just a missing one, counts as absent.
bool KeyExists(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | kView, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// Gives nullopt both for a missing key and for a key without the value; State::had_key tells the
// two apart.
std::optional<StoredValue> ReadValue() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kGameKey.c_str(), 0, KEY_READ | kView, &key) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD type = 0, size = 0;
  std::optional<StoredValue> value;
  // The first query passes no buffer and only learns the type and size; the second fills the
  // bytes, and the resize keeps as many as it reports.
  if (RegQueryValueExW(key, kValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
    value = StoredValue{type, std::vector<std::uint8_t>(size)};
    RegQueryValueExW(key, kValue, nullptr, &type, value->data.data(), &size);
    value->data.resize(size);
  }
  RegCloseKey(key);
  return value;
}

// The system deletes a key only when it has no subkeys. The result is ignored, so deleting an
// absent key does nothing.
void DeleteKey(const wchar_t* path) { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, path, kView, 0); }

void WriteValue(const std::optional<StoredValue>& value) {
  HKEY key = nullptr;
  // Opens the key or creates it, along with missing keys above it, so a test can bring the
  // vendor's key into being too.
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kGameKey.c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS | kView, nullptr, &key, nullptr) != ERROR_SUCCESS) {
    return;
  }
  if (value) {
    // The bytes are stored as given, with no terminator added and no check against the type, so a
    // case can plant malformed data.
    RegSetValueExW(key, kValue, 0, value->type, value->data.data(),
                   static_cast<DWORD>(value->data.size()));
  } else {
    // Leaves the key in place without the value, the "no value" case; an absent value is no
    // problem here.
    RegDeleteValueW(key, kValue);
  }
  RegCloseKey(key);
}

}  // namespace

// What the registry held before the case. had_key with an empty had_value means a key that lacked
// the value.
struct GameRegistry::State {
  bool had_vendor = false;
  bool had_key = false;
  std::optional<StoredValue> had_value;
};

// Only records the present state and changes nothing, so it must run before the case's first
// SetInstallDir or RemoveKey.
GameRegistry::GameRegistry(const TempGame&) : state_(new State) {
  state_->had_vendor = KeyExists(kVendorKey.c_str());
  state_->had_key = KeyExists(kGameKey.c_str());
  state_->had_value = ReadValue();
}

GameRegistry::~GameRegistry() {
  if (state_->had_key) {
    // Creates the key again if the case removed it, then puts the old value back or deletes the
    // one the case set.
    WriteValue(state_->had_value);
    return;
  }
  DeleteKey(kGameKey.c_str());
  // Comes after the game's key is gone, since a key with a subkey cannot be deleted. A vendor key
  // that was there before stays.
  if (!state_->had_vendor) DeleteKey(kVendorKey.c_str());
}

void GameRegistry::RemoveKey() { DeleteKey(kGameKey.c_str()); }

void GameRegistry::SetInstallDir(const std::optional<StoredValue>& value) { WriteValue(value); }

std::unique_ptr<registry::RegistryAccess> GameRegistry::Open() const {
  return std::make_unique<registry::Win32Registry>();
}

HeldFile::HeldFile(const fs::path& file, Sharing sharing) {
  // The share mode limits what others may do while this handle is open: 0 refuses every other open
  // for reading, writing or deleting, and FILE_SHARE_READ admits readers only.
  const DWORD share = sharing == Sharing::kNone   ? 0
                      : sharing == Sharing::kRead ? FILE_SHARE_READ
                                                  : FILE_SHARE_READ | FILE_SHARE_WRITE |
                                                        FILE_SHARE_DELETE;
  handle_ = reinterpret_cast<std::uintptr_t>(CreateFileW(
      file.wstring().c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
}

HeldFile::~HeldFile() {
  if (open()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool HeldFile::open() const { return reinterpret_cast<HANDLE>(handle_) != INVALID_HANDLE_VALUE; }

std::string HeldFile::ReadAll() {
  const HANDLE file = reinterpret_cast<HANDLE>(handle_);
  // Reading moves the handle's position, so it is set back to the start for each call.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  std::string bytes;
  char buffer[1 << 16];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  return bytes;
}

const bool kOpenFilesStopTheSwap = true;

GameView ViewThrough(const TempGame& game, const fs::path& made_in, const fs::path& seen_in) {
  const std::string from = Narrow(made_in.wstring());
  const std::string to = Narrow(seen_in.wstring());
  std::string install = game.install_dir();
  if (install.compare(0, from.size(), from) == 0) install = to + install.substr(from.size());
  return {install, install + "FRONTEND\\PLATFORMS\\", std::make_unique<files::Win32FileSystem>()};
}

fs::path FolderFromLinux(const std::string& linux_path) {
  // For example, /tmp/mounts becomes Z:\tmp\mounts.
  std::wstring path = L"Z:" + Wide(linux_path);
  for (wchar_t& c : path) {
    if (c == L'/') c = L'\\';
  }
  return path;
}

std::string SystemText(Fault fault) {
  switch (fault) {
    case Fault::kNoSuchFile:
      return SystemErrorText(ERROR_FILE_NOT_FOUND);
    case Fault::kReadOnlyFolder:  // what Wine answers for a read-only mount
      return SystemErrorText(ERROR_ACCESS_DENIED);
    case Fault::kDiskFull:
      return SystemErrorText(ERROR_DISK_FULL);
    case Fault::kInUse:
      return SystemErrorText(ERROR_SHARING_VIOLATION);
  }
  return {};
}

}  // namespace veltrask::testing
