// Why a folder refuses the write, on Linux: its mount, its owner and its
// mode, looked at without writing.
#include <mntent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/system_posix.h"
#include "files/filesystem_linux.h"

namespace veltrask::files {
namespace {

// The folder where the mount that holds `real` (a real path) begins: the
// longest mount point in /proc/self/mounts that is `real` or a folder above
// it, the last one listed of equal ones (it covers those before). Empty when
// the table cannot be read.
std::string MountPointOf(const std::string& real) {
  std::unique_ptr<FILE, int (*)(FILE*)> table(setmntent("/proc/self/mounts", "r"), endmntent);
  if (!table) return {};
  std::string best;
  mntent entry;
  std::vector<char> buffer(4 * 4096);
  while (getmntent_r(table.get(), &entry, buffer.data(), static_cast<int>(buffer.size()))) {
    const std::string dir = entry.mnt_dir;
    const bool above = dir == "/" || real == dir ||
                       (real.compare(0, dir.size(), dir) == 0 && real.size() > dir.size() &&
                        real[dir.size()] == '/');
    if (above && dir.size() >= best.size()) best = dir;
  }
  return best;
}

// The name of the user `uid` in the password database; empty where it has
// none.
std::string UserName(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    return found->pw_name;
  }
  return {};
}

}  // namespace

WriteRefusal LinuxFileSystem::WhyWriteRefused(const std::string& folder) {
  WriteRefusal refusal;
  refusal.system = WriteRefusal::System::kLinux;
  const std::optional<std::string> mapped = LinuxPath(folder);
  if (!mapped) return refusal;
  std::unique_ptr<char, void (*)(void*)> real(realpath(mapped->c_str(), nullptr), std::free);
  if (!real) return refusal;
  refusal.disk_folder = real.get();
  struct statvfs volume;
  if (statvfs(real.get(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
    refusal.why = WriteRefusal::Why::kReadOnlyMount;
    refusal.mount_point = MountPointOf(refusal.disk_folder);
    return refusal;
  }
  // Root may write in any folder of a mount that may be written: its owner
  // and mode say nothing then.
  struct stat st;
  const uid_t me = geteuid();
  refusal.user = UserName(me);
  refusal.user_id = static_cast<long>(me);
  if (me == 0 || stat(real.get(), &st) != 0) return refusal;
  if (st.st_uid != me) {
    refusal.why = WriteRefusal::Why::kOtherOwner;
    refusal.owner = UserName(st.st_uid);
    refusal.owner_id = static_cast<long>(st.st_uid);
  } else if ((st.st_mode & S_IWUSR) == 0) {
    refusal.why = WriteRefusal::Why::kNoWriteMode;
  }
  return refusal;
}

}  // namespace veltrask::files
