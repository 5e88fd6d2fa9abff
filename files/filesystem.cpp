// The policy every FileSystem shares, over its primitives.
#include "files/filesystem.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace veltrask::files {
namespace {

// Two buffers that stay in the cache, each below the size from which malloc
// maps fresh pages for a block (128 KiB), so that no comparison faults its
// buffers in anew.
constexpr std::size_t kCompareChunk = std::size_t{64} << 10;

// Reads up to `size` bytes, fewer only at the end of the file (*got).
FsResult ReadUpTo(FileReader& file, char* buffer, std::size_t size, std::size_t* got) {
  *got = 0;
  while (*got < size) {
    std::size_t n = 0;
    if (FsResult r = file.Read(buffer + *got, size - *got, &n); !r.ok()) return r;
    if (n == 0) break;
    *got += n;
  }
  return {};
}

// Whether the next `count` bytes of `a` and `b` are the same (*same), read in
// chunks; a file that ends sooner differs.
FsResult SameStart(FileReader& a, FileReader& b, std::uint64_t count, bool* same) {
  std::vector<char> ba(kCompareChunk), bb(kCompareChunk);
  for (std::uint64_t done = 0; done < count;) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(kCompareChunk, count - done));
    std::size_t na = 0, nb = 0;
    if (FsResult r = ReadUpTo(a, ba.data(), want, &na); !r.ok()) return r;
    if (FsResult r = ReadUpTo(b, bb.data(), want, &nb); !r.ok()) return r;
    if (na != nb || na == 0 || std::memcmp(ba.data(), bb.data(), na) != 0) {
      *same = false;
      return {};
    }
    done += na;
  }
  *same = true;
  return {};
}

// Whether `file` has no byte left (*ended).
FsResult AtEnd(FileReader& file, bool* ended) {
  char byte;
  std::size_t got = 0;
  if (FsResult r = ReadUpTo(file, &byte, 1, &got); !r.ok()) return r;
  *ended = got == 0;
  return {};
}

}  // namespace

FsResult FileSystem::SameBytes(const std::string& a, const std::string& b, bool* same) {
  OpenedFile fa, fb;
  if (FsResult r = OpenToRead(a, &fa); !r.ok()) return r;
  if (FsResult r = OpenToRead(b, &fb); !r.ok()) return r;
  if (fa.identity.SameAs(fb.identity)) {
    *same = true;  // two names of one file
    return {};
  }
  if (fa.size != fb.size) {
    *same = false;
    return {};
  }
  if (fa.reader->SameBlocksAs(*fb.reader)) {
    *same = true;  // one set of blocks on the disk: the same bytes
    return {};
  }
  bool start = false;
  if (FsResult r = SameStart(*fa.reader, *fb.reader, fa.size, &start); !r.ok()) return r;
  // A file that grew while it was read differs.
  bool a_ended = false, b_ended = false;
  if (start) {
    if (FsResult r = AtEnd(*fa.reader, &a_ended); !r.ok()) return r;
    if (FsResult r = AtEnd(*fb.reader, &b_ended); !r.ok()) return r;
  }
  *same = start && a_ended && b_ended;
  return {};
}

FsResult FileSystem::BeginsWith(const std::string& file, const std::string& start, bool* begins) {
  OpenedFile ff, fs;
  if (FsResult r = OpenToRead(file, &ff); !r.ok()) return r;
  if (FsResult r = OpenToRead(start, &fs); !r.ok()) return r;
  if (ff.size <= fs.size) {
    *begins = false;
    return {};
  }
  return SameStart(*ff.reader, *fs.reader, fs.size, begins);
}

namespace {

// The default MakeCopy's request, made as CopyFile when placed.
class RecordedCopy : public PreparedCopy {
 public:
  RecordedCopy(FileSystem& fs, std::string source, std::string destination)
      : fs_(fs), source_(std::move(source)), destination_(std::move(destination)) {}
  FsResult Place() override { return fs_.CopyFile(source_, destination_); }

 private:
  FileSystem& fs_;
  std::string source_;
  std::string destination_;
};

}  // namespace

FsResult FileSystem::MakeCopy(const std::string& source, const std::string& destination,
                              std::unique_ptr<PreparedCopy>* prepared) {
  *prepared = std::make_unique<RecordedCopy>(*this, source, destination);
  return {};
}

FsResult LockWaiting(FileSystem& fs, const std::string& folder, std::chrono::milliseconds patience,
                     std::unique_ptr<FolderLock>* lock) {
  constexpr std::chrono::milliseconds kPoll{50};
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    FsResult result = fs.LockFolder(folder, lock);
    if (result.error != FsError::kInUse || std::chrono::steady_clock::now() >= give_up) {
      return result;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace veltrask::files
