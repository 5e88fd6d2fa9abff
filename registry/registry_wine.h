// RegistryAccess over the registry files of a Wine prefix, for the Linux build.
//
// It answers as the wineserver of that prefix answers a 32-bit Windows program
// (the game is one): HKEY_LOCAL_MACHINE is system.reg, HKEY_CURRENT_USER is
// user.reg, and every other root opens nothing (kNotFound).
//
// - Each file is read once per object, at the first OpenKey on its hive, in
//   blocks parsed as they come (memory holds the keys kept, not the file; at
//   most kRegistryFileBound bytes are read, and never from what is not a
//   regular file);
//   what that read found (the keys, or that the file is missing, unreadable or
//   not a registry file) stands for the object's lifetime. The wineserver
//   writes its changes some seconds late, so a value written moments ago by a
//   running Wine program may not be in the file yet; keys it keeps in memory
//   only (volatile keys) are never there.
// - Key and value names compare without regard to letter case (FoldCase).
// - A key exists when the file has its line or a line of any key below it.
// - The 32-bit view: in a prefix whose file says "#arch=win64", a key that has
//   a child named Wow6432Node stands for that child on the way down and at the
//   end, so SOFTWARE\Vendor is read from Software\Wow6432Node\Vendor; in a
//   32-bit prefix (or one without #arch) names are taken as they are.
//   Wine links Software\Wow6432Node\Classes to Software\Classes\Wow6432Node
//   and marks that key shared: a name missing from it is looked up in
//   Software\Classes, so the 32-bit view sees its own classes where there are
//   any and the shared ones otherwise.
// - Keys that Wine made symbolic links ("#link") are followed to the key that
//   their SymbolicLinkValue names, when that key is in the same file (every
//   link Wine itself makes is); a link that leads elsewhere opens nothing.
// - The subkey is taken as RegOpenKeyExW takes it: up to its first NUL; runs of
//   backslashes between names and at the end are one separator; a leading
//   backslash fails with ERROR_BAD_PATHNAME (161), a name of more than 256
//   UTF-16 units with ERROR_INVALID_PARAMETER (87), as the wineserver answers.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "registry/registry.h"

namespace veltrask::registry {

class WineRegistry : public RegistryAccess {
 public:
  // `prefix` is the prefix's folder (see veltrask::DefaultWinePrefix); nothing is read
  // until the first OpenKey.
  explicit WineRegistry(std::string prefix);
  ~WineRegistry() override;
  WineRegistry(const WineRegistry&) = delete;
  WineRegistry& operator=(const WineRegistry&) = delete;

  // As RegistryAccess::OpenKey. Besides kNotFound (no such key, another root,
  // or the hive's file does not exist), it returns kAccessDenied when the file
  // may not be read, kRegistryCorrupt when it cannot be read or is not a
  // registry file, and the statuses above for malformed subkeys.
  long OpenKey(RootKey root, const std::string& subkey, KeyHandle* key) override;

  // As RegistryAccess::QueryValue; `name` is taken up to its first NUL. On any
  // failure *type and *size are left as they were, and on kMoreData so are the
  // bytes of data. An unknown or closed handle gives ERROR_INVALID_HANDLE (6).
  long QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type, std::uint8_t* data,
                  std::uint32_t* size) override;

  // Returns kSuccess, or ERROR_INVALID_HANDLE (6) for a handle that OpenKey did
  // not return or that was closed already.
  long CloseKey(KeyHandle key) override;

  // The subkeys of an open key in the order of their names without regard to
  // case (as the wineserver keeps them), each spelled as the file first named
  // it; ERROR_INVALID_HANDLE (6) for a handle that is not open. The keys are
  // the file's, in the view the key was opened in: a key's Wow6432Node child
  // is listed like any other.
  long EnumSubkey(KeyHandle key, std::uint32_t index, std::string* name) override;

  // The view the next OpenKey calls take: false (the default) the 32-bit
  // program's view described above; true the 64-bit program's view, in which
  // names are taken as they are (in a 32-bit prefix both are the same). Keys
  // opened before keep the view they were opened in.
  void SetNativeView(bool native) { native_view_ = native; }

  // Whether system.reg says "#arch=win64" (read as OpenKey reads it); false
  // when it cannot be read.
  bool Is64BitPrefix();

  // Windows' text for the status ("The parameter is incorrect."), which
  // Windows' own registry would give.
  std::string StatusText(long status) override;
  // For the status of the last OpenKey, when its hive's file could not be
  // used: the file's path and why (the system's text for the failure, or
  // that it is not a Wine registry file).
  std::optional<ReadProblem> FileProblem(long status) override;

 private:
  struct Hive;
  struct OpenedKey {
    const Hive* hive = nullptr;  // nullptr: the slot is free
    int node = 0;
  };

  // The hive of `root` (0: system.reg, 1: user.reg), read at the first call;
  // sets *status to kSuccess or to why it cannot be used.
  const Hive* LoadHive(size_t which, long* status);

  std::string prefix_;
  bool native_view_ = false;
  std::array<std::unique_ptr<Hive>, 2> hives_;
  std::vector<OpenedKey> opened_;  // a KeyHandle is an index into it, plus 1
  const Hive* failed_hive_ = nullptr;  // the last OpenKey's, when its file could not be used
};

}  // namespace veltrask::registry
