// What things are, in the player's words, one wording for each: what stands
// at a name (a folder, a FIFO, a link to nothing), why a file could not be
// read, what is missing on the way to a folder, why a folder is not the
// game's, and the numbers and paths as a message shows them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/path.h"
#include "base/read_problem.h"
#include "locate/game_locator.h"

namespace veltrask::messages {

// What stands at a name that should hold a regular file: "a symbolic link to
// nothing (its target is missing)", "a folder", "a FIFO (named pipe)", ...
// `kind` is what stands at the name itself, `target` where a link leads
// (files::FileTest, files::FsResult). Empty for a regular file and for
// nothing.
std::string WhatStands(FileKind kind, FileKind target);
// What stands at a name, links followed: WhatStands(kind, kind).
std::string WhatStands(FileKind kind);

// A size as the player reads it: "256 MiB", "64 KiB" (rounded down), "12 bytes".
std::string SizeText(std::uint64_t bytes);

// A number as the player reads it: 391380 as "391,380".
std::string Counted(std::size_t n);

// "A", "A and B", "A, B and C".
std::string NamesInSentence(const std::vector<std::string>& names);

// "<path>: <why>": "~/.wine/system.reg: a FIFO (named pipe), not a regular
// file", "...: Is a directory", "...: larger than 256 MiB, passed over",
// "...: Permission denied", "Steam library /run/media/deck/SD (listed in
// ...): /run/media/deck/SD is not mounted".
std::string ReadProblemText(const ReadProblem& problem);

// "/run/media/deck/SD is not mounted", or "<the first missing folder>: No
// such file or directory" (or the system's reason that it could not be
// looked at); empty when nothing is missing.
std::string MissingOnTheWayText(const MissingOnTheWay& missing);

// Why a folder is not the game's, as the end of a sentence: "the folder does
// not exist", "it is a file, not a folder", "the folder <platforms folder>
// does not exist", "<platforms folder> has no PlatformCrib.BIN",
// "<platforms folder>PlatformCrib.BIN is not a regular file", "...could not
// be looked at: <the system's reason>", "drive D: of the Wine prefix <p>
// points to /media/x, which is not there", "/run/media/deck/SD is not
// mounted". Empty for a usable folder.
std::string LackText(const locate::Lack& lack);

// `folder` as the player is told it where they may have to fix it: as it is,
// then, when `on_disk` (its path on the disk: Linux, where a Wine prefix's
// drive holds it) is another folder than `folder` (final separators aside),
// "On the disk: <on_disk>" on a line of its own.
std::string WithDiskPath(const std::string& folder, const std::string& on_disk);

// `folder` with the home folder `home` at its start shown as "~".
std::string HomeAsTilde(const std::string& folder, const std::string& home);

}  // namespace veltrask::messages
