// The clean-up of what killed runs left: their temporary copies in a folder.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "files/filesystem_linux.h"
#include "files/system_linux.h"
#include "files/temp_copy.h"

namespace veltrask::files {

void LinuxFileSystem::RemoveLeftoverCopies(const std::string& folder,
                                           const std::vector<std::string>& destinations) {
  const std::optional<std::string> mapped = LinuxPath(folder);
  if (!mapped) return;
  // Names are looked at and removed relative to the folder opened once, so a
  // link swapped in for the folder meanwhile cannot send the removals elsewhere.
  Fd dir_fd(open(mapped->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd.valid()) return;
  // closedir closes the descriptor it reads: it gets a copy of its own.
  const int listing = fcntl(dir_fd.get(), F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return;
  DIR* dir = fdopendir(listing);
  if (dir == nullptr) {
    close(listing);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = readdir(dir)) {
    if (IsLeftoverCopy(entry->d_name, destinations, NameCase::kSuffixExact)) {
      leftovers.push_back(entry->d_name);
    }
  }
  closedir(dir);
  for (const std::string& name : leftovers) {
    struct stat st;
    if (fstatat(dir_fd.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      unlinkat(dir_fd.get(), name.c_str(), 0);
    }
  }
}

}  // namespace veltrask::files
