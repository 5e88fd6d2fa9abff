// RegistryAccess over advapi32's wide functions. A 32-bit build reads the
// registry's 32-bit view, as any 32-bit program does on 64-bit Windows, unless
// it asks for the 64-bit view (KEY_WOW64_64KEY, which 32-bit Windows ignores:
// it has one view).
#pragma once

#include "registry/registry.h"

namespace veltrask::registry {

class Win32Registry : public RegistryAccess {
 public:
  explicit Win32Registry(bool view64 = false) : view64_(view64) {}

  long OpenKey(RootKey root, const std::string& subkey, KeyHandle* key) override;
  long QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                  std::uint8_t* data, std::uint32_t* size) override;
  long CloseKey(KeyHandle key) override;
  // FormatMessageW's text for the status.
  std::string StatusText(long status) override;

 private:
  bool view64_;
};

}  // namespace veltrask::registry
