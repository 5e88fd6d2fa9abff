// RegistryAccess over advapi32's wide functions. A 32-bit build reads the
// registry's 32-bit view, as any 32-bit program does on 64-bit Windows.
#pragma once

#include "registry/registry.h"

namespace veltrask::registry {

class Win32Registry : public RegistryAccess {
 public:
  long OpenKey(RootKey root, const std::string& subkey, KeyHandle* key) override;
  long QueryValue(KeyHandle key, const std::string& name, std::uint32_t* type,
                  std::uint8_t* data, std::uint32_t* size) override;
  long CloseKey(KeyHandle key) override;
  // FormatMessageW's text for the status.
  std::string StatusText(long status) override;
};

}  // namespace veltrask::registry
