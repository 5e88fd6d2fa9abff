#include "messages/closing.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "game/game.h"
#include "messages/kinds.h"

namespace veltrask::messages {
namespace {

using game::kActiveSceneBackup;
using game::kActiveSceneFile;
using game::kScenes;
using game::SceneEntry;
using files::FsError;
using swap::SwapReport;

std::string ReadOnlyAdvice(const std::string& file) {
  return "\n\nClear the read-only mark of " + file + " (in its properties), then try again.";
}

std::string NoWriteModeAdvice(const std::string& file) {
  return "\n\nGive " + file + " the permission to be written (chmod u+w " + file +
         " in the game's folder), then try again.";
}

// `what` names the file or folder in the sentence, `path` for chattr.
std::string ImmutableAdvice(const std::string& what, const std::string& path) {
  return "\n\n" + what +
         " is marked immutable or append-only (lsattr shows i or a), which not even root may "
         "change: remove the mark (sudo chattr -i -a " + path + "), then try again.";
}

constexpr const char* kInUseAdvice =
    "\n\nAnother program is using the file (is the game running?). Close it, then try again.";

// One failed copy that is told on its own: a copy in place whose folder could
// not be flushed, or one that met something other than a regular file (a
// backup's name was found empty and the install's source is a backup, so
// what is no file is the backup's source, or the install's destination).
std::optional<std::string> FailureOfItsOwn(const SwapReport::Failure& f) {
  const bool install = f.destination == kActiveSceneFile;
  if (swap::KeptCopyNumber(f.destination) > 0) {
    return "\nCould not keep " + f.source + " (it matches none of the backups) as " +
           f.destination + ", so it was not replaced: " + f.result.reason;
  }
  if (f.result.error == FsError::kNotDurable) {
    return "\n" + f.destination + " was written, but it could not be flushed to disk (" +
           f.result.reason + "): the change may not survive a power cut.";
  }
  if (f.result.error != FsError::kNotAFile) return std::nullopt;
  std::string text = install ? "\nCould not copy " + f.source + " over " + f.destination
                             : "\nCould not back up " + f.source + " as " + f.destination;
  return text + ": " + (install ? f.destination : f.source) + " is " +
         WhatStands(f.result.kind, f.result.target) + ", not a regular file.";
}

// The failed copies, a sentence for each kind of copy and reason: one copy
// names both files ("Could not back up X as b_X: <reason>"), several the files
// they came from, in order. Those of FailureOfItsOwn are told one by one.
std::string FailureSentences(const std::vector<SwapReport::Failure>& failures) {
  struct Group {
    bool install;
    std::string reason;
    std::vector<const SwapReport::Failure*> members;
    std::optional<std::string> own = std::nullopt;
  };
  std::vector<Group> groups;
  for (const SwapReport::Failure& f : failures) {
    const bool install = f.destination == kActiveSceneFile;
    if (std::optional<std::string> own = FailureOfItsOwn(f)) {
      groups.push_back(Group{install, {}, {&f}, std::move(own)});
      continue;
    }
    auto same = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return !g.own && g.install == install && g.reason == f.result.reason;
    });
    if (same == groups.end()) {
      same = groups.insert(groups.end(), Group{install, f.result.reason, {}});
    }
    same->members.push_back(&f);
  }
  std::string text;
  for (const Group& g : groups) {
    if (g.own) {
      text += *g.own;
      continue;
    }
    std::vector<std::string> sources;
    for (const SwapReport::Failure* f : g.members) sources.push_back(f->source);
    const std::string& destination = g.members.front()->destination;
    if (g.install) {
      text += "\nCould not copy " + NamesInSentence(sources) + " over " + destination;
    } else if (sources.size() == 1) {
      text += "\nCould not back up " + sources.front() + " as " + destination;
    } else {
      text += "\nCould not back up " + NamesInSentence(sources);
    }
    text += g.reason.empty() ? "." : ": " + g.reason;
  }
  return text;
}

}  // namespace

namespace {

// `path` as a shell takes it in a command the player types: as it is when
// it holds only characters no shell reads, else in single quotes.
std::string ShellWord(const std::string& path) {
  const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("/._-+,:@%").find(c) != std::string_view::npos ||
           static_cast<unsigned char>(c) >= 0x80;
  });
  if (plain) return path;
  std::string quoted = "'";
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// A user as the player knows them: by name, else by id.
std::string UserCalled(const std::string& name, long id) {
  return name.empty() ? "the user with id " + std::to_string(id) : name;
}

// Why the system refused the write, and what the player can do about it on
// that system: two paragraphs, each after a blank line; empty where nothing
// more is known than that the write was refused (the Windows build on
// Windows, for the message that is not only a refusal). `disk` is the folder
// on the disk, `reason` the system's text for the first refused write.
std::string RefusalWhyAndRemedy(const files::WriteRefusal& refusal, const std::string& disk,
                                const std::string& reason, bool windows_too) {
  using System = files::WriteRefusal::System;
  using Why = files::WriteRefusal::Why;
  const std::string folder = ShellWord(disk);
  switch (refusal.system) {
    case System::kWindows:
      if (!windows_too) return {};
      return "\n\nWindows refused the write (" + reason +
             "): the folder's rights do not let your account write there.\n\nStart Veltrask "
             "as administrator (right-click veltrask.exe > Run as administrator), or give your "
             "account the right to write in the folder (in its Properties > Security), then "
             "try again.";
    case System::kWine:
      return "\n\nLinux refused Wine the write (" + reason +
             "): the folder lies on a read-only mount, it belongs to another user, or its "
             "permissions do not let you write there; findmnt -T " + folder + " and ls -ld " +
             folder + " in a terminal tell which.\n\nMount it read-write, or ask its owner to "
             "let you write there (or make it yours with sudo chown), then try again.";
    case System::kLinux:
      break;
  }
  switch (refusal.why) {
    case Why::kReadOnlyMount: {
      const std::string at = refusal.mount_point.empty() ? "" : ", at " + refusal.mount_point;
      const std::string mount =
          refusal.mount_point.empty() ? "" : " (for most mounts: sudo mount -o remount,rw " +
                                                 ShellWord(refusal.mount_point) + ")";
      return "\n\nThe folder lies on a mount that is read-only" + at +
             ".\n\nMount it read-write" + mount +
             ", or copy the game to a folder that may be written, then try again.";
    }
    case Why::kOtherOwner: {
      const std::string owner = UserCalled(refusal.owner, refusal.owner_id);
      const std::string user = UserCalled(refusal.user, refusal.user_id);
      // chown takes the user's name, or the id where there is none.
      const std::string chown_user =
          refusal.user.empty() ? std::to_string(refusal.user_id) : ShellWord(refusal.user);
      return "\n\nThe folder belongs to " + owner + ", and its permissions do not let " + user +
             " write there.\n\nAsk " + owner + " to let " + user +
             " write there, or make the folder " + user + "'s (sudo chown " + chown_user + " " +
             folder + "), then try again.";
    }
    case Why::kNoWriteMode:
      return "\n\nThe folder is " + UserCalled(refusal.user, refusal.user_id) +
             "'s, but its permissions do not let it be written.\n\nGive it the permission "
             "(chmod u+w " + folder + "), then try again.";
    case Why::kNotKnown:
      break;
  }
  return "\n\nLinux refused the write (" + reason + ").";
}

// The message of a swap that changed nothing because every write was refused
// (SwapReport::OnlyRefused): that nothing was changed, the folder, why and
// what to do on this system.
std::string RefusalMessage(const SwapReport& report, const std::string& platforms_dir,
                           const std::string& on_disk, bool as_administrator,
                           const files::WriteRefusal& refusal) {
  const std::string disk = refusal.disk_folder.empty() ? on_disk : refusal.disk_folder;
  const std::string folder = WithDiskPath(platforms_dir, disk);
  const std::string& reason = report.failures.front().result.reason;
  const std::string lead =
      as_administrator
          ? "No file was changed. Administrator rights were refused too: even as "
            "administrator, Veltrask may not write in the game's folder:\n"
          : "No file was changed: Veltrask may not write in the game's folder:\n";
  if (as_administrator && refusal.system == files::WriteRefusal::System::kWindows) {
    return lead + folder +
           "\n\nThis happens when the drive or its mount is read-only, when a file is marked "
           "read-only, or when another program holds a file open.";
  }
  return lead + folder +
         RefusalWhyAndRemedy(refusal, disk.empty() ? platforms_dir : disk, reason, true);
}

std::string KeptNote(const SwapReport& report, const std::string& platforms_dir) {
  if (report.kept.empty()) return {};
  return std::string("\n\n") + kActiveSceneFile +
         " held a menu background that matches none of the backups (a game patch, or a "
         "scene put there by hand): before it was replaced, it was kept as\n" +
         platforms_dir + report.kept;
}

}  // namespace

std::string ClosingMessage(const SwapReport& report, const std::string& platforms_dir,
                           const std::string& on_disk, bool as_administrator,
                           const files::WriteRefusal& refusal) {
  if (report.done()) return kDoneMessage + KeptNote(report, platforms_dir);
  if (report.OnlyRefused()) {
    return RefusalMessage(report, platforms_dir, on_disk, as_administrator, refusal);
  }

  std::string text = "Not everything could be done.\n" + FailureSentences(report.failures);
  bool in_use = false;
  std::string read_only;    // a file that is marked read-only
  std::string read_denied;  // a file that may not be read
  std::string no_write_mode;  // a file without a write permission (Linux)
  std::string immutable;      // a file or the folder marked immutable (Linux), and its path
  std::string immutable_path;
  bool list_denied = false;
  for (const SwapReport::Failure& f : report.failures) {
    in_use = in_use || f.result.error == FsError::kInUse;
    list_denied = list_denied || f.result.error == FsError::kListDenied;
    if (f.result.error == FsError::kReadOnly && read_only.empty()) read_only = f.destination;
    if (f.result.error == FsError::kNoWriteMode && no_write_mode.empty()) {
      no_write_mode = f.destination;
    }
    if (f.result.error == FsError::kImmutable && immutable.empty()) {
      const bool folder = f.result.kind == FileKind::kFolder;
      immutable = folder ? "The game's folder" : f.destination;
      // chattr takes the path on the disk.
      const std::string& where = on_disk.empty() ? platforms_dir : on_disk;
      immutable_path = folder ? where : where + f.destination;
    }
    if (f.result.error == FsError::kReadDenied && read_denied.empty()) read_denied = f.source;
  }
  for (const SwapReport::Stray& stray : report.strays) {
    text += "\n" + stray.name + " is " + WhatStands(stray.found.kind, stray.found.target) +
            ", not a backup Veltrask made. It was left as it is, and no backup was made there.";
  }
  for (const std::string& scene : report.not_installable) {
    text += "\nThe selected menu background cannot be installed: its scene file " + scene +
            " is not in the game's folder. " + kActiveSceneFile + " was left as it is.";
  }
  if (report.active_backup_unknown) {
    // Told once: the backup phase met the same failure at the same name.
    const bool told = std::any_of(report.failures.begin(), report.failures.end(),
                                  [&](const SwapReport::Failure& f) {
                                    return f.destination == kActiveSceneBackup &&
                                           f.result.reason == report.active_backup_unknown->reason;
                                  });
    text += std::string("\n") + kActiveSceneFile + " was left as it is: whether its backup (" +
            kActiveSceneBackup + ") is there could not be told" +
            (told ? "." : " (" + report.active_backup_unknown->reason + ").");
    list_denied = list_denied || report.active_backup_unknown->error == FsError::kListDenied;
  }
  if (report.active_backup_not_durable) {
    text += std::string("\n") + kActiveSceneFile + " was left as it is: its backup (" +
            kActiveSceneBackup + ") may not be on the disk yet.";
  }
  switch (report.active_backup_not_whole) {
    case SwapReport::NotWhole::kNo:
      break;
    case SwapReport::NotWhole::kEmpty:
      text += std::string("\n") + kActiveSceneBackup +
              " is empty: it cannot be the original menu background, so it was not installed, "
              "and " + kActiveSceneFile + " was left as it is.";
      break;
    case SwapReport::NotWhole::kCutShort:
      text += std::string("\n") + kActiveSceneBackup +
              " is not a whole copy of the original menu background: " + kActiveSceneFile +
              " begins with all of its bytes and holds more. It was not installed, and " +
              kActiveSceneFile + " was left as it is.";
      break;
  }
  if (report.install_refused) {
    text += report.IsAbsent(kActiveSceneFile)
                ? std::string("\n") + kActiveSceneFile +
                      " is missing from the game's folder, and so is its backup (" +
                      kActiveSceneBackup + ")."
                : std::string("\n") + kActiveSceneFile + " has no backup (" + kActiveSceneBackup +
                      "), so it was left as it is.";
  }
  const int failed_installs =
      report.installs_attempted - report.installs_done -
      static_cast<int>(report.not_installable.size() + report.without_backup.size());
  if (report.installs_done > 0) {
    text += "\n\nThe selected menu background was installed.";
  } else if (!report.without_backup.empty()) {
    text += "\n\nThe selected menu background was not installed: it has no backup (" +
            report.without_backup.front() + ") to install from.";
  } else if (failed_installs > 0 || report.install_refused || report.active_backup_unknown ||
             report.active_backup_not_durable) {
    text += "\n\nThe selected menu background was not installed.";
  }
  text += KeptNote(report, platforms_dir);
  if (report.MetWriteRefusal()) {
    const std::string disk = refusal.disk_folder.empty() ? on_disk : refusal.disk_folder;
    const std::string folder = WithDiskPath(platforms_dir, disk);
    text += as_administrator
                ? "\n\nAdministrator rights were refused too: even as administrator, Veltrask "
                  "may not write in the game's folder:\n" + folder +
                      "\n\nThis happens when the drive or its mount is read-only, when a file "
                      "is marked read-only, or when another program holds a file open."
                : "\n\nVeltrask needs the right to write in the game's folder:\n" + folder;
    if (!as_administrator) {
      const auto first = std::find_if(report.failures.begin(), report.failures.end(),
                                      [](const SwapReport::Failure& f) { return f.result.refused(); });
      text += RefusalWhyAndRemedy(refusal, disk.empty() ? platforms_dir : disk,
                                  first->result.reason, false);
    }
  }
  if (list_denied) {
    text += "\n\nVeltrask needs the right to list the files of the game's folder (to read the "
            "folder), not only to write in it:\n" +
            WithDiskPath(platforms_dir, on_disk);
  }
  if (!read_denied.empty()) text += "\n\nVeltrask needs the right to read " + read_denied + ".";
  if (!read_only.empty()) text += ReadOnlyAdvice(read_only);
  if (!no_write_mode.empty()) text += NoWriteModeAdvice(no_write_mode);
  if (!immutable.empty()) text += ImmutableAdvice(immutable, immutable_path);
  if (in_use) text += kInUseAdvice;
  return text;
}

std::string VirtualStoreNote(const std::string& store, const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string listed;
  for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
  return "\n\nWindows keeps copies of " + listed + " in the VirtualStore:\n" + store +
         "\nThe game may show the VirtualStore copy in place of the file in its own folder. "
         "Veltrask leaves these copies as they are.";
}

}  // namespace veltrask::messages
