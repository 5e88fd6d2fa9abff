// One run at a time in a folder, on Windows: a named mutex after the folder's
// identity.
#include "files/filesystem_win32.h"
#include "files/system_win32.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "base/wide_win32.h"

namespace veltrask::files {
namespace {

// The mutexes this process holds, by name: a mutex is the thread's to take
// again, which must not count as a second hold.
std::mutex held_guard;
std::set<std::wstring> held_names;

// The folder's named mutex, owned by this thread while the object lives.
class FolderMutex : public FolderLock {
 public:
  FolderMutex(HANDLE mutex, std::wstring name) : mutex_(mutex), name_(std::move(name)) {}
  ~FolderMutex() override {
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
    const std::lock_guard<std::mutex> hold(held_guard);
    held_names.erase(name_);
  }
  FolderMutex(const FolderMutex&) = delete;
  FolderMutex& operator=(const FolderMutex&) = delete;

 private:
  HANDLE mutex_;
  std::wstring name_;
};

// Eight hex digits.
std::wstring Hex(DWORD value) {
  std::wstring digits(8, L'0');
  for (size_t i = 8; i-- > 0; value >>= 4) digits[i] = L"0123456789ABCDEF"[value & 0xF];
  return digits;
}

FsResult Busy() { return {FsError::kInUse, SystemErrorText(ERROR_LOCK_VIOLATION)}; }

}  // namespace

FsResult Win32FileSystem::LockFolder(const std::string& folder, std::unique_ptr<FolderLock>* lock) {
  // No access asked for, and every kind of sharing: the folder is only looked
  // at, and nobody else's use of it is disturbed.
  const ScopedHandle dir(CreateFileW(Wide(folder).c_str(), 0,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!dir.valid()) return Failure(GetLastError());
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(dir.get(), &info)) return Failure(GetLastError());
  if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return Failure(ERROR_DIRECTORY);
  const std::wstring name = L"Global\\Veltrask-folder-" + Hex(info.dwVolumeSerialNumber) + L"-" +
                           Hex(info.nFileIndexHigh) + Hex(info.nFileIndexLow);

  const std::lock_guard<std::mutex> hold(held_guard);
  if (held_names.count(name)) return Busy();
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  // A mutex that a run as another user (administrator) made may not be opened:
  // it exists only while that run holds it.
  if (mutex == nullptr) return GetLastError() == ERROR_ACCESS_DENIED ? Busy() : Failure(GetLastError());
  // WAIT_ABANDONED: its owner died holding it, which is a hold let go.
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    const DWORD error = waited == WAIT_TIMEOUT ? ERROR_SUCCESS : GetLastError();
    CloseHandle(mutex);
    return error == ERROR_SUCCESS ? Busy() : Failure(error);
  }
  held_names.insert(name);
  *lock = std::make_unique<FolderMutex>(mutex, name);
  return {};
}

}  // namespace veltrask::files
