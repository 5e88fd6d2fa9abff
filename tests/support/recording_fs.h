// A FileSystem that passes calls on to another one, records them by file name,
// and can be told to fail the copies to given files, to refuse the write probe,
// or to answer that the test for a given file could not be made.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "swap/filesystem.h"

namespace veltrask::testing {

class RecordingFs : public swap::FileSystem {
 public:
  RecordingFs(swap::FileSystem& real, std::string dir) : real_(real), dir_(std::move(dir)) {}

  swap::FileTest FileExists(const std::string& path) override {
    calls.push_back("exists " + Short(path));
    if (cannot_test.count(Short(path))) return {swap::Presence::kUnknown, injected};
    if (const auto found = stands.find(Short(path)); found != stands.end()) return found->second;
    return real_.FileExists(path);
  }
  // Recorded as "glance", told apart from FileExists' "exists": it opens
  // nothing, so it may come before the folder's lock.
  swap::FileTest FileExistsUnopened(const std::string& path) override {
    calls.push_back("glance " + Short(path));
    if (cannot_test.count(Short(path))) return {swap::Presence::kUnknown, injected};
    if (const auto found = stands.find(Short(path)); found != stands.end()) return found->second;
    return real_.FileExistsUnopened(path);
  }
  bool FolderExists(const std::string& path) override {
    calls.push_back("folder " + Short(path));
    return real_.FolderExists(path);
  }
  swap::FsResult CopyFile(const std::string& source, const std::string& destination) override {
    calls.push_back("copy " + Short(source) + " > " + Short(destination));
    if (fail_copy_to.count(Short(destination))) return injected;
    return real_.CopyFile(source, destination);
  }
  swap::FsResult CopyFileIfAbsent(const std::string& source,
                                  const std::string& destination) override {
    calls.push_back("copy-if-absent " + Short(source) + " > " + Short(destination));
    if (fail_copy_to.count(Short(destination))) return injected;
    return real_.CopyFileIfAbsent(source, destination);
  }

  swap::FsResult KeepFile(const std::string& source, const std::string& destination) override {
    calls.push_back("keep " + Short(source) + " > " + Short(destination));
    if (fail_copy_to.count(Short(destination))) return injected;
    return real_.KeepFile(source, destination);
  }
  swap::FsResult ListFolder(const std::string& folder, std::vector<std::string>* names) override {
    calls.push_back("list " + folder);
    if (cannot_list) return injected;
    return real_.ListFolder(folder, names);
  }

  void RemoveLeftoverCopies(const std::string& folder,
                            const std::vector<std::string>& destinations) override {
    calls.push_back("leftovers " + folder);
    real_.RemoveLeftoverCopies(folder, destinations);
  }
  swap::FsResult FileSize(const std::string& path, std::uint64_t* size) override {
    calls.push_back("size " + Short(path));
    return real_.FileSize(path, size);
  }
  swap::FsResult SameBytes(const std::string& a, const std::string& b, bool* same) override {
    calls.push_back("same " + Short(a) + " " + Short(b));
    if (cannot_read.count(Short(a)) || cannot_read.count(Short(b))) return injected;
    return real_.SameBytes(a, b, same);
  }

  swap::FsResult BeginsWith(const std::string& file, const std::string& start,
                            bool* begins) override {
    calls.push_back("begins " + Short(file) + " " + Short(start));
    if (cannot_read.count(Short(file)) || cannot_read.count(Short(start))) return injected;
    return real_.BeginsWith(file, start, begins);
  }

  // "lock" when the hold is had, "unlock" when it is let go.
  swap::FsResult LockFolder(const std::string& folder,
                            std::unique_ptr<swap::FolderLock>* lock) override {
    std::unique_ptr<swap::FolderLock> held;
    swap::FsResult result = real_.LockFolder(folder, &held);
    if (result.ok()) {
      calls.push_back("lock " + folder);
      *lock = std::make_unique<RecordedLock>(std::move(held), calls);
    } else {
      calls.push_back("lock refused " + folder);
    }
    return result;
  }

  swap::FsResult ProbeWrite(const std::string& destination) override {
    calls.push_back("probe " + Short(destination));
    if (refuse_probe) return injected;
    return real_.ProbeWrite(destination);
  }
  std::optional<std::string> VirtualStoreFolder(const std::string& folder) override {
    return real_.VirtualStoreFolder(folder);
  }

  std::vector<std::string> calls;
  std::set<std::string> fail_copy_to;
  bool refuse_probe = false;  // ProbeWrite answers `injected`
  bool cannot_list = false;   // ListFolder answers `injected`
  std::set<std::string> cannot_test;  // FileExists answers kUnknown with `injected`
  std::map<std::string, swap::FileTest> stands;  // FileExists answers these, by file name
  std::set<std::string> cannot_read;  // SameBytes of these answers `injected`
  swap::FsResult injected{swap::FsError::kOther, "Injected fault."};

 private:
  class RecordedLock : public swap::FolderLock {
   public:
    RecordedLock(std::unique_ptr<swap::FolderLock> held, std::vector<std::string>& calls)
        : held_(std::move(held)), calls_(calls) {}
    ~RecordedLock() override {
      held_.reset();
      calls_.push_back("unlock");
    }

   private:
    std::unique_ptr<swap::FolderLock> held_;
    std::vector<std::string>& calls_;
  };

  // Paths inside the platforms folder are recorded by file name alone.
  std::string Short(const std::string& path) const {
    return path.compare(0, dir_.size(), dir_) == 0 ? path.substr(dir_.size()) : path;
  }

  swap::FileSystem& real_;
  std::string dir_;
};

}  // namespace veltrask::testing
