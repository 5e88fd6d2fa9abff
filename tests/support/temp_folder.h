// Throwaway folders and files on the real disk for tests, and copies of the
// booted Wine prefix that the test run provides.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace veltrask::testing {

// A new folder in the system's folder for temporary files, removed again with
// all it holds when the object goes, however the test ends. path() is empty
// when it could not be made.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "veltrask-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes the bytes to a new or emptied file, making the folders above it.
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

// The file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The booted Wine prefix that VELTRASK_WINE_TEMPLATE names (./test makes one),
// or an empty path when the variable is not set.
inline std::filesystem::path WineTemplate() {
  const char* from = std::getenv("VELTRASK_WINE_TEMPLATE");
  return from == nullptr ? std::filesystem::path() : std::filesystem::path(from);
}

// The registry file's text without the game's key and the keys below it. The
// template is the test run's Wine prefix, whose other tests set and remove the
// game's value, which leaves the key behind: a copy made for a test is to be
// as Wine booted it.
inline std::string WithoutGameKey(const std::string& reg) {
  const auto is_game_key = [](const std::string& line) {
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return !line.empty() && line[0] == '[' &&
           lower.find("need for speed most wanted") != std::string::npos;
  };
  std::string out;
  bool skipping = false;
  for (size_t begin = 0; begin < reg.size();) {
    size_t end = reg.find('\n', begin);
    end = end == std::string::npos ? reg.size() : end + 1;
    const std::string line = reg.substr(begin, end - begin);
    if (!line.empty() && line[0] == '[') skipping = is_game_key(line);
    if (!skipping) out += line;
    begin = end;
  }
  return out;
}

// Makes `to` a prefix of its own from the booted prefix `from`: its registry
// files (system.reg without the game's key, see WithoutGameKey), .update-timestamp (without it Wine updates the prefix first, which
// only takes longer) and dosdevices/ are copied, drive_c is a link to the
// template's.
inline void CopyBootedPrefix(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const fs::directory_entry& entry : fs::directory_iterator(from)) {
    if (entry.path().filename() == "system.reg") {
      WriteFile(to / "system.reg", WithoutGameKey(ReadFile(entry.path())));
    } else if (entry.path().extension() == ".reg") {
      fs::copy_file(entry.path(), to / entry.path().filename());
    }
  }
  std::error_code ec;
  fs::copy_file(from / ".update-timestamp", to / ".update-timestamp", ec);
  fs::copy(from / "dosdevices", to / "dosdevices",
           fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  fs::create_directory_symlink(fs::absolute(from / "drive_c"), to / "drive_c");
}

}  // namespace veltrask::testing
