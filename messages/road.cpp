#include "messages/road.h"

namespace veltrask::messages {

std::string FolderBusyMessage(const std::string& platforms_dir) {
  return "Another Veltrask is working on this game's folder:\n" + platforms_dir +
         "\n\nNo file was changed. Try again when it has finished.";
}

std::string LockFailedMessage(const std::string& platforms_dir, const std::string& reason) {
  return "Veltrask could not make sure that no other Veltrask is working on this game's "
         "folder:\n" + platforms_dir + "\n" + reason + "\n\nNo file was changed.";
}

std::string RestartQuestion(const std::string& platforms_dir) {
  return "Veltrask may not write in the game's folder:\n" + platforms_dir +
         "\n\nRestart Veltrask as administrator to apply the selected menu background?";
}

std::string RestartFailedNote(const std::string& reason) {
  return "\n\nVeltrask could not be restarted as administrator: " + reason;
}

std::string RestartNotAskedNote() {
  return "\n\nThe window would ask here whether to restart Veltrask as administrator to apply "
         "the selected menu background. The command line asks nothing: run the same command "
         "from a console opened as administrator.";
}

std::string RememberFailedNote(const std::string& reason) {
  if (reason.empty()) return {};
  return "\n\nVeltrask could not remember the game's folder for the next run: " + reason;
}

}  // namespace veltrask::messages
