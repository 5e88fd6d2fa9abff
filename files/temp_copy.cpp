#include "files/temp_copy.h"

#include "base/text.h"

namespace veltrask::files {
namespace {

constexpr const char* kTempInfix = ".veltrask-";
constexpr const char* kTempSuffix = ".tmp";

// The destination part of a temporary copy's name: `name` without its
// ".veltrask-<digits>.tmp". Empty when `name` has no such ending or nothing
// before it.
std::string DestinationPart(const std::string& name) {
  const std::string infix = kTempInfix, suffix = kTempSuffix;
  if (name.size() <= suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return {};
  }
  size_t digits = name.size() - suffix.size();
  const size_t end = digits;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  if (digits == end || digits < infix.size() ||
      name.compare(digits - infix.size(), infix.size(), infix) != 0) {
    return {};
  }
  return name.substr(0, digits - infix.size());
}

}  // namespace

std::string TempCopyName(const std::string& destination, int n) {
  return destination + kTempInfix + std::to_string(n) + kTempSuffix;
}

int AtFirstFreeTempName(const std::string& destination,
                        const std::function<NameTry(const std::string& name)>& make) {
  for (int n = 1; n <= kMaxTempAttempts; ++n) {
    switch (make(TempCopyName(destination, n))) {
      case NameTry::kMade:
        return n;
      case NameTry::kTaken:
        continue;
      case NameTry::kFailed:
        return 0;
    }
  }
  return 0;
}

bool IsLeftoverCopy(const std::string& name, const std::vector<std::string>& destinations,
                    NameCase name_case) {
  if (!IsValidUtf8(name)) return false;
  // The infix and suffix are lower case: folded, a name in any case has them.
  const std::string destination =
      DestinationPart(name_case == NameCase::kIgnored ? FoldCase(name) : name);
  if (destination.empty()) return false;
  for (const std::string& d : destinations) {
    if (EqualsIgnoringCase(destination, d)) return true;
  }
  return false;
}

}  // namespace veltrask::files
