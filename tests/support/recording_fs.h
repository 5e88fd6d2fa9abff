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

#include "files/filesystem.h"

namespace veltrask::testing {

class RecordingFs : public files::FileSystem {
 public:
  RecordingFs(files::FileSystem& real, std::string dir) : real_(real), dir_(std::move(dir)) {}

  files::FileTest FileExists(const std::string& path) override {
    calls.push_back("exists " + Short(path));
    if (cannot_test.count(Short(path))) return {files::Presence::kUnknown, injected};
    if (const auto found = stands.find(Short(path)); found != stands.end()) return found->second;
    return real_.FileExists(path);
  }
  // Recorded as "glance", told apart from FileExists' "exists": it opens
  // nothing, so it may come before the folder's lock.
  files::FileTest FileExistsUnopened(const std::string& path) override {
    calls.push_back("glance " + Short(path));
    if (cannot_test.count(Short(path))) return {files::Presence::kUnknown, injected};
    if (const auto found = stands.find(Short(path)); found != stands.end()) return found->second;
    return real_.FileExistsUnopened(path);
  }
  bool FolderExists(const std::string& path) override {
    calls.push_back("folder " + Short(path));
    return real_.FolderExists(path);
  }
  files::FsResult CopyFile(const std::string& source, const std::string& destination) override {
    calls.push_back("copy " + Short(source) + " > " + Short(destination));
    if (fail_copy_to.count(Short(destination))) return injected;
    return real_.CopyFile(source, destination);
  }
  files::FsResult CopyFileIfAbsent(const std::string& source,
                                  const std::string& destination) override {
    calls.push_back("copy-if-absent " + Short(source) + " > " + Short(destination));
    if (fail_copy_to.count(Short(destination))) return injected;
    return real_.CopyFileIfAbsent(source, destination);
  }

  files::FsResult KeepFile(const std::string& source, const std::string& destination) override {
    calls.push_back("keep " + Short(source) + " > " + Short(destination));
    if (fail_copy_to.count(Short(destination))) return injected;
    return real_.KeepFile(source, destination);
  }
  files::FsResult ListFolder(const std::string& folder, std::vector<std::string>* names) override {
    calls.push_back("list " + folder);
    if (cannot_list) return injected;
    return real_.ListFolder(folder, names);
  }

  void RemoveLeftoverCopies(const std::string& folder,
                            const std::vector<std::string>& destinations) override {
    calls.push_back("leftovers " + folder);
    real_.RemoveLeftoverCopies(folder, destinations);
  }
  files::FsResult FileSize(const std::string& path, std::uint64_t* size) override {
    calls.push_back("size " + Short(path));
    return real_.FileSize(path, size);
  }
  // Recorded as "open"; SameBytes and BeginsWith are recorded as themselves
  // and reach the real file system's own, over its OpenToRead.
  files::FsResult OpenToRead(const std::string& path, files::OpenedFile* opened) override {
    calls.push_back("open " + Short(path));
    return real_.OpenToRead(path, opened);
  }
  files::FsResult SameBytes(const std::string& a, const std::string& b, bool* same) override {
    calls.push_back("same " + Short(a) + " " + Short(b));
    if (cannot_read.count(Short(a)) || cannot_read.count(Short(b))) return injected;
    return real_.SameBytes(a, b, same);
  }

  files::FsResult BeginsWith(const std::string& file, const std::string& start,
                            bool* begins) override {
    calls.push_back("begins " + Short(file) + " " + Short(start));
    if (cannot_read.count(Short(file)) || cannot_read.count(Short(start))) return injected;
    return real_.BeginsWith(file, start, begins);
  }

  // "lock" when the hold is had, "unlock" when it is let go.
  files::FsResult LockFolder(const std::string& folder,
                            std::unique_ptr<files::FolderLock>* lock) override {
    std::unique_ptr<files::FolderLock> held;
    files::FsResult result = real_.LockFolder(folder, &held);
    if (result.ok()) {
      calls.push_back("lock " + folder);
      *lock = std::make_unique<RecordedLock>(std::move(held), calls);
    } else {
      calls.push_back("lock refused " + folder);
    }
    return result;
  }

  files::FsResult ProbeWrite(const std::string& destination) override {
    calls.push_back("probe " + Short(destination));
    if (refuse_probe) return injected;
    return real_.ProbeWrite(destination);
  }
  // The refusals here are made up, so the real folder cannot say why: the
  // answer is `why_refused`, the same on every build.
  files::WriteRefusal WhyWriteRefused(const std::string& /*folder*/) override {
    return why_refused;
  }
  std::string PathUnderWine(const std::string& path) override {
    return real_.PathUnderWine(path);
  }
  std::optional<std::string> VirtualStoreFolder(const std::string& folder) override {
    return real_.VirtualStoreFolder(folder);
  }

  std::vector<std::string> calls;
  std::set<std::string> fail_copy_to;
  files::WriteRefusal why_refused;  // what WhyWriteRefused answers
  bool refuse_probe = false;  // ProbeWrite answers `injected`
  bool cannot_list = false;   // ListFolder answers `injected`
  std::set<std::string> cannot_test;  // FileExists answers kUnknown with `injected`
  std::map<std::string, files::FileTest> stands;  // FileExists answers these, by file name
  std::set<std::string> cannot_read;  // SameBytes of these answers `injected`
  files::FsResult injected{files::FsError::kOther, "Injected fault."};

 private:
  class RecordedLock : public files::FolderLock {
   public:
    RecordedLock(std::unique_ptr<files::FolderLock> held, std::vector<std::string>& calls)
        : held_(std::move(held)), calls_(calls) {}
    ~RecordedLock() override {
      held_.reset();
      calls_.push_back("unlock");
    }

   private:
    std::unique_ptr<files::FolderLock> held_;
    std::vector<std::string>& calls_;
  };

  // Paths inside the platforms folder are recorded by file name alone.
  std::string Short(const std::string& path) const {
    return path.compare(0, dir_.size(), dir_) == 0 ? path.substr(dir_.size()) : path;
  }

  files::FileSystem& real_;
  std::string dir_;
};

}  // namespace veltrask::testing
