// Entry point of the Windows tool. Without arguments: the common controls,
// where the window looks for the game, the window, the message loop. With arguments: the command line, in the same exe.
//
// The exe is a GUI program, so Windows gives it no console of its own. Started
// from a console (cmd, PowerShell), it writes to that console: it attaches to
// its parent's console and opens the console's output for the standard
// handles that are not set. Standard handles that are set already (output
// redirected to a file or a pipe; Wine started from a Linux shell, which hands
// over the shell's own output) are used as they are. Started otherwise (a
// shortcut, or as administrator by the restart after a refused write), it
// shows what it would have printed in a message box.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/resource.h"
#include "base/wide_win32.h"
#include "cli/command_line.h"
#include "locate/places_win32.h"
#include "messages/window.h"
#include "apply/elevation_win32.h"
#include "ui/dialogs_win32.h"
#include "ui/forms_win32.h"
#include "ui/pictures_win32.h"

namespace {

namespace apply = veltrask::apply;
namespace cli = veltrask::cli;
namespace locate = veltrask::locate;
using veltrask::Narrow;
using veltrask::SystemErrorText;
using veltrask::Wide;

int RunWindow(HINSTANCE instance, int show) {
  veltrask::locate::Win32Places places;
  veltrask::locate::LocatorSources sources = places.Sources();
  veltrask::apply::Win32Elevation elevation;
  veltrask::ui::Win32Window window(sources, elevation);
  if (!window.Create(instance, show, IDI_VELTRASK)) {
    const DWORD error = GetLastError();
    std::string text = veltrask::messages::kWindowFailed;
    if (error != ERROR_SUCCESS) text += "\n\n" + veltrask::SystemErrorText(error);
    veltrask::ui::ShowMessageBox(nullptr, text);
    return 1;
  }

  MSG msg = {};
  BOOL got;
  while ((got = GetMessageW(&msg, nullptr, 0, 0)) != 0 && got != -1) {
    // Enter and Alt+A apply, Tab and the arrow keys move among the option
    // buttons; the dialog manager gives the focused one Space.
    if (window.TranslateKey(msg)) continue;
    if (window.hwnd() && IsDialogMessageW(window.hwnd(), &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return got == -1 ? 1 : static_cast<int>(msg.wParam);
}

// The arguments after the program's name, in UTF-8, as the C runtime split
// the command line (__wargv: the program is built with -municode).
std::vector<std::string> Arguments() {
  std::vector<std::string> args;
  for (int i = 1; i < __argc && __wargv != nullptr; ++i) args.push_back(Narrow(__wargv[i]));
  return args;
}

bool IsSet(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The standard output and error the command line writes to; both unset when
// the program was not started from a console.
struct Console {
  HANDLE out = nullptr;
  HANDLE err = nullptr;

  bool any() const { return out != nullptr || err != nullptr; }
};

Console OpenConsole() {
  Console console;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (IsSet(out)) console.out = out;
  if (IsSet(err)) console.err = err;
  if (console.out && console.err) return console;
  // Fails with ERROR_INVALID_HANDLE when the parent has no console (a
  // shortcut, Explorer), and with ERROR_ACCESS_DENIED when this process has
  // one already.
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return console;
  HANDLE conout = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
  if (conout == INVALID_HANDLE_VALUE) return console;
  if (!console.out) {
    console.out = conout;
    SetStdHandle(STD_OUTPUT_HANDLE, conout);
  }
  if (!console.err) {
    console.err = conout;
    SetStdHandle(STD_ERROR_HANDLE, conout);
  }
  return console;
}

// A console gets UTF-16 (WriteConsoleW shows every character whatever the
// console's code page); a file or a pipe gets the UTF-8 bytes, with the line
// breaks as they are. ERROR_SUCCESS, or the code of the write that failed
// (ERROR_WRITE_FAULT for one that wrote nothing).
DWORD Write(HANDLE handle, const std::string& text) {
  if (text.empty()) return ERROR_SUCCESS;
  DWORD mode = 0;
  if (GetConsoleMode(handle, &mode)) {
    const std::wstring wide = Wide(text);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written,
                         nullptr)
               ? ERROR_SUCCESS
               : GetLastError();
  }
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                   nullptr)) {
      return GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    done += written;
  }
  return ERROR_SUCCESS;
}

// The window's sources: the registry in both views, the folder kept in
// HKEY_CURRENT_USER, the program's own folders.
class Win32Platform : public cli::CommandPlatform {
 public:
  locate::LocatorSources Sources(const std::string&) override { return places_.Sources(); }
  bool ReadsWinePrefixes() override { return false; }
  bool CanRestartAsAdministrator() override { return !apply::ProcessIsElevated(); }

 private:
  locate::Win32Places places_;
};

// A relative --game-dir is taken from the current folder, as a console user
// means it.
std::string FullPath(const std::string& path) {
  const std::wstring wide = Wide(path);
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return path;
  full.resize(length);
  return Narrow(full);
}

int RunCommandLine(const std::vector<std::string>& args) {
  const Console console = OpenConsole();
  cli::ParsedCommandLine parsed = cli::ParseCommandLine(args, /*with_prefix=*/false);
  cli::CommandOutput output;
  if (parsed.status != cli::kExitDone) {
    output = cli::UsageError(parsed);
  } else {
    if (!parsed.command.game_dir.empty()) {
      parsed.command.game_dir = FullPath(parsed.command.game_dir);
    }
    Win32Platform platform;
    output = cli::RunCommand(parsed.command, platform);
  }

  if (!console.any()) {
    std::string text = output.out + output.err;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    veltrask::ui::ShowMessageBox(nullptr, text);
    return output.status;
  }
  // Where only one of the two is set, the other's text goes there too.
  // Output that could not be written (a full disk, a closed pipe) is a
  // failure, said on standard error where that can still be written.
  const DWORD out_error = Write(console.out ? console.out : console.err, output.out);
  std::string err = output.err;
  if (out_error != ERROR_SUCCESS) err += cli::OutputFailedMessage(SystemErrorText(out_error));
  Write(console.err ? console.err : console.out, err);
  if (out_error != ERROR_SUCCESS && output.status == cli::kExitDone) return cli::kExitFailed;
  return output.status;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  const std::vector<std::string> args = Arguments();
  if (!args.empty()) return RunCommandLine(args);

  // The tooltips and the themed option buttons are version 6 common controls
  // (the manifest asks for them).
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  const int code = RunWindow(instance, show);
  veltrask::ui::StopGdiplus();  // where a zoomed screen started it
  return code;
}
