// The apply command: find the game (the game locator), back its scene files up
// and install the selected scene, then tell the user how it went and end the
// program.
#pragma once

#include <string>

#include "apply/elevation.h"
#include "locate/dialogs.h"
#include "locate/game_locator.h"
#include "swap/filesystem.h"
#include "swap/scene_swap.h"

namespace veltrask::apply {

constexpr const char* kDoneMessage = "Operations done.";

// What the command uses of the window: the hidden label that holds the folder
// text, the six option buttons, its dialogs and the end of the program.
class ApplyPanel : public locate::Dialogs {
 public:
  // The caption of the hidden label buffer_lbl ("hidden" until the command runs).
  virtual std::string BufferCaption() = 0;
  virtual void SetBufferCaption(const std::string& caption) = 0;

  // Whether option button `index` (0 for Option1 ... 5 for Option6) is selected.
  virtual bool OptionSelected(int index) = 0;

  // Ends the program at once; no closing handler runs. A test panel may return.
  virtual void EndProgram() = 0;
};

// The swap in `platforms_dir` (a folder that exists, ending in a backslash): the
// temporary copies that an earlier run cut short are removed
// (FileSystem::RemoveLeftoverCopies, for SwapDestinations()), then the backup
// and the install phase run with `selection`.
swap::SwapReport RunSwap(const std::string& platforms_dir, const swap::Selection& selection,
                         swap::FileSystem& fs);

// Runs the command to its end, then ends the program. LocateGame (with the
// panel's dialogs) finds the game's folder; its platforms folder is built in
// the caption of the hidden label buffer_lbl and read back from it; RunSwap
// runs there with the panel's option buttons, in the file system of the
// folder's place; ClosingMessage is shown (with why the folder chosen could
// not be remembered, if so). When no folder is found no file is touched: the
// locator's message is shown, if it has one (a player who said No or
// cancelled has been told everything); an empty caption shows that the
// folder was not found.
//
// A refused write (kAccessDenied) is offered a restart as administrator, once,
// when a scene is selected and `elevation` may ask: first by
// FileSystem::ProbeWrite of the active scene file before anything is written,
// else when the swap met a refusal part way. The Yes/No question
// (RestartQuestion) answered Yes restarts with RestartArguments for the
// selected entry and the game folder, and this run ends without a message;
// the restarted run finishes the job as any later run would. Answered No, the
// run goes on as without the offer; a restart that cannot start adds its
// reason to the closing message.
void RunApplyCommand(ApplyPanel& panel, locate::LocatorSources& sources,
                     Elevation& elevation = NoElevation::Instance());

// The question that offers the restart for a refused write in `platforms_dir`.
std::string RestartQuestion(const std::string& platforms_dir);

// What the closing message adds when the VirtualStore holds copies of any of
// the six scene files or their backups for `platforms_dir`
// (FileSystem::VirtualStoreFolder): the folder, the names found, and that the
// game may show those copies in place of the files in its own folder. Empty
// when there are none. Only looks: the copies are never changed.
std::string VirtualStoreNote(swap::FileSystem& fs, const std::string& platforms_dir);

// The closing message for a finished swap in `platforms_dir`: "Operations
// done." when every copy of a file that is there succeeded (absent scene files
// of entries not selected are not told); otherwise each failed copy with the
// system's reason, what became of the selected scene (a selected scene whose
// file and backup are absent is named as not in the game's folder, a missing
// active scene file as missing), and what the user can do: get the right to
// write in the folder (a refused write), clear a file's read-only mark, or
// close the program that holds a file open (a file in use).
std::string ClosingMessage(const swap::SwapReport& report, const std::string& platforms_dir);

}  // namespace veltrask::apply
