// The reader against the real registry (Wine's, in the test run): values that
// the test writes under HKEY_CURRENT_USER\Software\<a name of its own>.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/wide_win32.h"
#include "registry/registry.h"
#include "registry/registry_win32.h"

namespace veltrask::registry {
namespace {

using Kind = ReadResult::Kind;

// Gives each test a key of its own, open in key_ for writing, while the reader under test opens
// the same key by its path. Process id and tick count make up the name, so runs side by side do
// not meet in one key.
class RealRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    subkey_ = L"Software\\VeltraskTest-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
              std::to_wstring(GetTickCount());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, subkey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key_, nullptr),
              ERROR_SUCCESS);
  }
  // Closes the handle first, because a deleted key lingers until its last handle is closed.
  // RegDeleteTreeW also removes subkeys, such as the one NamesOutsideTheAnsiCodePage creates.
  void TearDown() override {
    RegCloseKey(key_);
    RegDeleteTreeW(HKEY_CURRENT_USER, subkey_.c_str());
  }

  // The size is in bytes. A failed assertion returns from this helper alone; the calling test runs
  // on and reports the failure.
  void SetRaw(const std::wstring& name, DWORD type, const void* data, DWORD size) {
    ASSERT_EQ(RegSetValueExW(key_, name.c_str(), 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
  }
  // A string as RegSetValueExW stores it, with or without its terminator.
  void SetString(const std::wstring& name, DWORD type, const std::wstring& text, bool terminated) {
    // c_str() has a zero behind the text, so counting one unit more stores the terminator: "abc"
    // is 8 bytes with it and 6 without.
    SetRaw(name, type, text.c_str(),
           static_cast<DWORD>((text.size() + (terminated ? 1 : 0)) * sizeof(wchar_t)));
  }
  std::string Path() const { return "HKEY_CURRENT_USER\\" + Narrow(subkey_); }

  std::wstring subkey_;
  HKEY key_ = nullptr;
};

TEST_F(RealRegistry, ReadsWhatTheRegistryHolds) {
  struct Case {
    const char* name;
    DWORD type;
    std::wstring stored;
    bool terminated;
    Kind kind;
    std::string text;
  };
  // The reader drops the last unit. The ten units of the list get a terminator as the eleventh,
  // and the same ten come back. REG_SZ "abc" stored without a zero is read whole because the
  // system supplies one, but REG_BINARY gets none and loses its "c".
  const Case cases[] = {
      {"plain", REG_SZ, L"D:\\Games\\Racing\\", true, Kind::kText, "D:\\Games\\Racing\\"},
      {"empty", REG_SZ, L"", true, Kind::kText, ""},
      {"254 characters", REG_SZ, std::wstring(254, L'x'), true, Kind::kText, std::string(254, 'x')},
      {"255 characters", REG_SZ, std::wstring(255, L'x'), true, Kind::kFailed, ""},
      {"spaces", REG_SZ, L"  lead and trail ", true, Kind::kText, "lead and trail "},
      {"outside the ANSI code page", REG_SZ, L"C:\\G\u00e4mes\\\u041c\u0438\u0440 \U0001F3C1\\",
       true, Kind::kText, "C:\\Gämes\\Мир 🏁\\"},
      {"list of strings", REG_MULTI_SZ, std::wstring(L"C:\\A\0C:\\B\0", 10), true, Kind::kText,
       std::string("C:\\A\0C:\\B\0", 10)},
      {"expandable", REG_EXPAND_SZ, L"%ProgramFiles%\\X", true, Kind::kText, "%ProgramFiles%\\X"},
      {"no terminator: the system adds one", REG_SZ, L"abc", false, Kind::kText, "abc"},
      {"raw bytes without a zero lose the last", REG_BINARY, L"abc", false, Kind::kText, "ab"},
      {"no data", REG_SZ, L"", false, Kind::kFailed, ""},
      {"the text Error", REG_SZ, L"Error", true, Kind::kText, "Error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows overwrite the same value "v", so the type and size of the row before must not show
    // through.
    SetString(L"v", c.type, c.stored, c.terminated);
    Win32Registry access;
    Registry reader(access);
    const ReadResult result = reader.ReadStringValue(Path(), "v");
    EXPECT_EQ(result.kind, c.kind);
    if (c.kind == Kind::kText) {
      EXPECT_EQ(result.text, c.text);
    }
  }
}

TEST_F(RealRegistry, MissingKeyOrValueIsAFailure) {
  // The value exists in the parent key, so the first case can fail only because the subkey is
  // missing, and the second only because the value is.
  SetString(L"present", REG_SZ, L"x", true);
  Win32Registry access;
  Registry reader(access);
  const std::pair<std::string, std::string> cases[] = {
      {Path() + "\\NoSuchKey", "present"},
      {Path(), "absent"},
  };
  for (const auto& [path, value] : cases) {
    SCOPED_TRACE(path + " / " + value);
    const ReadResult result = reader.ReadStringValue(path, value);
    EXPECT_EQ(result.kind, Kind::kFailed);
    EXPECT_EQ(result.status, kNotFound);
  }
}

TEST_F(RealRegistry, NamesOutsideTheAnsiCodePage) {
  const std::wstring sub = L"\u041c\u0438\u0440";
  HKEY child = nullptr;
  ASSERT_EQ(RegCreateKeyExW(key_, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child,
                            nullptr),
            ERROR_SUCCESS);
  const std::wstring data = L"ok";
  // Three units are "ok" and its terminator. The result is not checked here; a failed write would
  // show as a failed read below.
  RegSetValueExW(child, L"\u00e9t\u00e9", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                 3 * sizeof(wchar_t));
  RegCloseKey(child);

  Win32Registry access;
  Registry reader(access);
  // The path and the value name are UTF-8 and must reach the system as UTF-16; going through the
  // ANSI code page could lose these letters.
  const ReadResult result = reader.ReadStringValue(Path() + "\\Мир", "été");
  EXPECT_EQ(result.kind, Kind::kText);
  EXPECT_EQ(result.text, "ok");
}

}  // namespace
}  // namespace veltrask::registry
