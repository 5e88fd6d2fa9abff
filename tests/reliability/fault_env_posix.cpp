// The fault table's platform hooks on Linux: a Wine prefix's registry file,
// file descriptors, and strerror's texts.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "base/text.h"
#include "registry/registry_wine.h"
#include "files/filesystem_linux.h"
#include "tests/reliability/fault_env.h"

namespace veltrask::testing {

namespace fs = std::filesystem;

namespace {

constexpr const char* kHeader =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win64\n"
    "\n";
constexpr const char* kGameKeyLine =
    "[Software\\\\Wow6432Node\\\\EA GAMES\\\\Need for Speed Most Wanted] 1700000000\n";
// A key of another program, so that a file without the game's key still has one.
constexpr const char* kOtherKey = "[Software\\\\Wow6432Node\\\\Other Vendor\\\\Tool] 1700000000\n"
                                  "\"Path\"=\"C:\\\\Tool\\\\\"\n";

// A string's units as Wine writes them between quotes: '\\', '"' and every
// unit outside printable ASCII escaped (\x with four digits reads back the
// same whatever follows).
std::string Quoted(const std::u16string& units) {
  std::string text = "\"";
  for (const char16_t u : units) {
    if (u == '\\' || u == '"') {
      text += '\\';
      text += static_cast<char>(u);
    } else if (u >= 0x20 && u < 0x7f) {
      text += static_cast<char>(u);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%04x", static_cast<unsigned>(u));
      text += escape;
    }
  }
  return text + "\"";
}

// The data after "name=" as Wine writes them: a string with its one final zero
// unit in quotes (with its str(N): tag for REG_EXPAND_SZ and REG_MULTI_SZ), a
// four-byte REG_DWORD as dword:, anything else as a hex list.
std::string DataText(const StoredValue& value) {
  const std::vector<std::uint8_t>& d = value.data;
  const bool string_type = value.type == 1 || value.type == 2 || value.type == 7;
  if (string_type && d.size() >= 2 && d.size() % 2 == 0 && d[d.size() - 1] == 0 &&
      d[d.size() - 2] == 0) {
    std::u16string units;
    for (size_t i = 0; i + 2 < d.size(); i += 2) {
      units.push_back(static_cast<char16_t>(d[i] | (d[i + 1] << 8)));
    }
    const std::string tag = value.type == 1 ? "" : "str(" + std::to_string(value.type) + "):";
    return tag + Quoted(units);
  }
  if (value.type == 4 && d.size() == 4) {
    char text[32];
    std::snprintf(text, sizeof text, "dword:%08x",
                  static_cast<unsigned>(d[0]) | (static_cast<unsigned>(d[1]) << 8) |
                      (static_cast<unsigned>(d[2]) << 16) | (static_cast<unsigned>(d[3]) << 24));
    return text;
  }
  char tag[32];
  std::snprintf(tag, sizeof tag, value.type == 3 ? "hex:" : "hex(%x):", value.type);
  std::string text = tag;
  for (size_t i = 0; i < d.size(); ++i) {
    char byte[4];
    std::snprintf(byte, sizeof byte, "%02x", d[i]);
    text += (i ? "," : "") + std::string(byte);
  }
  return text;
}

}  // namespace

struct GameRegistry::State {
  fs::path prefix;

  void Write(const std::string& body) const {
    std::ofstream out(prefix / "system.reg", std::ios::binary | std::ios::trunc);
    out << kHeader << kOtherKey << "\n" << body;
  }
};

GameRegistry::GameRegistry(const TempGame& game) : state_(new State{game.wine_prefix()}) {
  RemoveKey();
}

GameRegistry::~GameRegistry() = default;

void GameRegistry::RemoveKey() { state_->Write(""); }

void GameRegistry::SetInstallDir(const std::optional<StoredValue>& value) {
  std::string body = kGameKeyLine;
  if (value) body += "\"Install Dir\"=" + DataText(*value) + "\n";
  state_->Write(body);
}

std::unique_ptr<registry::RegistryAccess> GameRegistry::Open() const {
  return std::make_unique<registry::WineRegistry>(state_->prefix.string());
}

HeldFile::HeldFile(const fs::path& file, Sharing)
    : handle_(static_cast<std::uintptr_t>(::open(file.c_str(), O_RDONLY | O_CLOEXEC))) {}

HeldFile::~HeldFile() {
  if (open()) close(static_cast<int>(handle_));
}

bool HeldFile::open() const { return static_cast<int>(handle_) >= 0; }

std::string HeldFile::ReadAll() {
  std::string bytes;
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    const ssize_t n = pread(static_cast<int>(handle_), buffer, sizeof buffer, at);
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  return bytes;
}

const bool kOpenFilesStopTheSwap = false;

GameView ViewThrough(const TempGame& game, const fs::path& made_in, const fs::path& seen_in) {
  const std::string from = made_in.string();
  std::string prefix = game.wine_prefix();
  if (prefix.compare(0, from.size(), from) == 0) {
    prefix = seen_in.string() + prefix.substr(from.size());
  }
  return {game.install_dir(), game.platforms_dir(),
          std::make_unique<files::LinuxFileSystem>(prefix)};
}

fs::path FolderFromLinux(const std::string& linux_path) { return linux_path; }

std::string SystemText(Fault fault) {
  switch (fault) {
    case Fault::kNoSuchFile:
      return std::strerror(ENOENT);
    case Fault::kReadOnlyFolder:
      return std::strerror(EROFS);
    case Fault::kDiskFull:
      return std::strerror(ENOSPC);
    case Fault::kInUse:
      return std::strerror(EBUSY);
  }
  return {};
}

}  // namespace veltrask::testing
