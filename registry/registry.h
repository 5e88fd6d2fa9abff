// REGISTRY: reads one string value from the registry by a textual key path such as
// "HKEY_LOCAL_MACHINE\SOFTWARE\Vendor\Product".
//
// The reader talks to the registry only through RegistryAccess, so the same logic
// runs on Windows (advapi32) and on Linux (the registry files of a Wine prefix),
// and a fake can record every call in tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/read_problem.h"

namespace veltrask::registry {

// A predefined root key, with the value Windows gives it (HKEY_LOCAL_MACHINE is
// 0x80000002); 0 means none.
using RootKey = std::uint32_t;
// The predefined root keys.
constexpr RootKey kClassesRoot = 0x80000000;      // HKEY_CLASSES_ROOT
constexpr RootKey kCurrentUser = 0x80000001;      // HKEY_CURRENT_USER
constexpr RootKey kLocalMachine = 0x80000002;     // HKEY_LOCAL_MACHINE
constexpr RootKey kUsers = 0x80000003;            // HKEY_USERS
constexpr RootKey kPerformanceData = 0x80000004;  // HKEY_PERFORMANCE_DATA
constexpr RootKey kCurrentConfig = 0x80000005;    // HKEY_CURRENT_CONFIG
constexpr RootKey kDynData = 0x80000006;          // HKEY_DYN_DATA

// Value types, as Windows numbers them.
constexpr std::uint32_t kRegNone = 0;       // REG_NONE
constexpr std::uint32_t kRegSz = 1;         // REG_SZ: a string
constexpr std::uint32_t kRegExpandSz = 2;   // REG_EXPAND_SZ: a string with %variables%
constexpr std::uint32_t kRegBinary = 3;     // REG_BINARY
constexpr std::uint32_t kRegDword = 4;      // REG_DWORD: 32 bits, little-endian
constexpr std::uint32_t kRegMultiSz = 7;    // REG_MULTI_SZ: strings, each ended by a zero unit

// An open key (an HKEY on Windows); only meaningful to the RegistryAccess that
// opened it.
using KeyHandle = std::uintptr_t;

// Status codes, as Windows numbers them.
constexpr long kSuccess = 0;           // ERROR_SUCCESS
constexpr long kNotFound = 2;          // ERROR_FILE_NOT_FOUND: no such key or value
constexpr long kAccessDenied = 5;      // ERROR_ACCESS_DENIED
constexpr long kInvalidData = 13;      // ERROR_INVALID_DATA
constexpr long kMoreData = 234;        // ERROR_MORE_DATA: the data exceed the buffer
constexpr long kNoMoreItems = 259;     // ERROR_NO_MORE_ITEMS: no subkey at that index
constexpr long kRegistryCorrupt = 1009;  // ERROR_BADDB: the registry cannot be read

// The three registry operations the reader needs. Abstract so that the platform
// stays out of the reader and tests can stand in for the registry.
class RegistryAccess {
 public:
  virtual ~RegistryAccess() = default;

  // Opens `subkey` of the predefined key `root` for reading. `subkey` is UTF-8 with
  // backslashes between its components and is passed on unchanged; the empty text
  // opens `root` itself. On success returns kSuccess and stores the key in *key.
  // Otherwise returns the status (kNotFound when the key does not exist) and leaves
  // *key unchanged; nothing then needs closing.
  virtual long OpenKey(RootKey root, const std::string& subkey, KeyHandle* key) = 0;

  // Reads the data of the value `name` (UTF-8; the empty text is the key's default
  // value) of an open key into data. On entry *size is the capacity of data in
  // bytes. On success returns kSuccess, stores the value's type in *type and the
  // number of bytes written in *size, and leaves the bytes behind them as they
  // were. Data are handed over as stored (strings as UTF-16LE units, a value with
  // no data as zero bytes), except that a string value (kRegSz, kRegExpandSz,
  // kRegMultiSz) stored without a final zero unit gets one appended when the
  // buffer has room for it, as Windows does.
  // Returns kNotFound when there is no such value and kMoreData when the data
  // exceed the capacity; the buffer's contents are then undefined.
  virtual long QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                          std::uint8_t* data, std::uint32_t* size) = 0;

  // Closes a key that OpenKey opened. Returns kSuccess or the system's status.
  virtual long CloseKey(KeyHandle key) = 0;

  // The name of the subkey at `index` (0, 1, ...) of an open key, in UTF-8,
  // as RegEnumKeyExW lists them: kSuccess with *name set, kNoMoreItems past
  // the last one, or the system's status. This default, for stand-ins that
  // list nothing, gives kNoMoreItems.
  virtual long EnumSubkey(KeyHandle key, std::uint32_t index, std::string* name) {
    (void)key;
    (void)index;
    (void)name;
    return kNoMoreItems;
  }

  // The system's own text for a status that this access returned, for the
  // user ("Access is denied."); where the access knows the cause of a failure
  // (a file that could not be read), that cause. This default, for stand-ins,
  // gives "Error <status>.".
  virtual std::string StatusText(long status) { return "Error " + std::to_string(status) + "."; }

  // Where a status that this access returned comes from a file that could not
  // be read (a Wine prefix's registry file), that file and why, as data; the
  // status's text is then that, not StatusText's. nullopt otherwise, and in
  // this default.
  virtual std::optional<ReadProblem> FileProblem(long status) {
    (void)status;
    return std::nullopt;
  }
};

// The outcome of one read. A failed read is told apart from every text, so a
// stored value that reads "Error" is a value like any other.
struct ReadResult {
  enum class Kind {
    kNoValue,  // the key path was malformed or named no known hive; no registry call
    kFailed,   // the key or value could not be read (see status)
    kText,     // the value's text
  };
  Kind kind = Kind::kNoValue;
  std::string text;    // kText: UTF-8; may hold zero characters (a list of strings)
  long status = 0;     // kFailed: the status of the step that failed

  bool ok() const { return kind == Kind::kText; }
};

// The module's working state lives in this object for the whole run, as the
// reader's procedures share it. Not re-entrant: one read at a time.
class Registry {
 public:
  explicit Registry(RegistryAccess& access);

  // Reads the value `valueName` of the key `keyPath` as text.
  // - Malformed path: kept in MalformedPaths, then kNoValue.
  // - Hive not in the table: kNoValue, no registry call.
  // - The open or the query fails: kFailed with its status; an opened key is
  //   always closed again.
  // - Otherwise the 255-unit buffer, preset to spaces, as the query left it: all
  //   leading and trailing spaces removed, then its last character (normally the
  //   string's terminator) removed. When nothing is left to remove, kFailed with
  //   kInvalidData.
  ReadResult ReadStringValue(std::string keyPath, std::string valueName);

  // Checks the format of keyPath (well-formed: begins with "HKEY_", does not end
  // with a backslash). Well-formed: sets rootKey to the hive's root key (0 when
  // the hive is unknown) and replaces keyPath by the subkey after the first
  // backslash (empty when there is none). Malformed: keeps it in
  // MalformedPaths and changes neither argument.
  void SplitKeyPath(std::string& keyPath, RootKey& rootKey);

  // The malformed key paths this reader met (SplitKeyPath, ReadStringValue),
  // in the order met, once for each time, the first kMaxMalformedPaths of
  // them: its caller shows the box that says so ("Incorrect Format:") for
  // each, after its reads.
  const std::vector<std::string>& MalformedPaths() const { return malformed_; }
  static constexpr std::size_t kMaxMalformedPaths = 16;

  // The predefined root key for an exact hive name ("HKEY_LOCAL_MACHINE"), or 0.
  static RootKey HiveHandleFor(const std::string& hiveName);

  // The reader's buffer holds this many UTF-16 units.
  static constexpr int kBufferUnits = 255;

 private:
  RegistryAccess& access_;
  std::vector<std::string> malformed_;

  // The reader's state, kept as described: last_result_ is the split's backslash
  // position, then each call's status; the query writes buffer_size_ back.
  // Nothing reads the last status or the size written back; the specified state keeps them.
  KeyHandle opened_key_ = 0;
  RootKey root_key_ = 0;
  std::int32_t last_result_ = 0;
  std::u16string value_buffer_;
  std::int32_t buffer_size_ = 0;
};

}  // namespace veltrask::registry
