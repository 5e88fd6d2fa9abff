#include "registry/registry_win32.h"

#include <windows.h>

#include "base/wide_win32.h"

namespace veltrask::registry {
namespace {

// Predefined keys are sign-extended 32-bit values (HKEY_LOCAL_MACHINE is
// (HKEY)(ULONG_PTR)(LONG)0x80000002), which matters in a 64-bit build.
HKEY ToHkey(RootKey root) {
  return reinterpret_cast<HKEY>(static_cast<LONG_PTR>(static_cast<LONG>(root)));
}

}  // namespace

long Win32Registry::OpenKey(RootKey root, const std::string& subkey, KeyHandle* key) {
  HKEY opened = nullptr;
  const LONG status = RegOpenKeyExW(ToHkey(root), Wide(subkey).c_str(), 0, KEY_READ, &opened);
  if (status == ERROR_SUCCESS) *key = reinterpret_cast<KeyHandle>(opened);
  return status;
}

long Win32Registry::QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                               std::uint8_t* data, std::uint32_t* size) {
  DWORD value_type = *type;
  DWORD byte_count = *size;
  // RegQueryValueExW hands the data over as stored, except that it appends a
  // zero unit to a string (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) stored without
  // one when the buffer has room for it; the size it reports is the data's.
  const LONG status = RegQueryValueExW(reinterpret_cast<HKEY>(key), Wide(name).c_str(), nullptr,
                                       &value_type, data, &byte_count);
  if (status == ERROR_SUCCESS) {
    *type = value_type;
    *size = byte_count;
  }
  return status;
}

long Win32Registry::CloseKey(KeyHandle key) { return RegCloseKey(reinterpret_cast<HKEY>(key)); }

std::string Win32Registry::StatusText(long status) {
  return SystemErrorText(static_cast<unsigned long>(status));
}

}  // namespace veltrask::registry
