/*
 * Works out the game's file names and folders from constants and from the texts of an uninstall
 * entry. NamesTheGame decides whether a display name is the game's, UninstallFolder derives a
 * folder from the entry, and PlatformsDirOf builds the platforms folder below an install folder.
 * Everything here works on strings alone, so a returned path need not exist on disk.
 */
#include "game/game.h"

#include "base/path.h"
#include "base/text.h"

namespace veltrask::game {

// The backups come in kScenes order, the active scene file last.
std::vector<std::string> SwapDestinations() {
  std::vector<std::string> names;
  for (const SceneEntry& entry : kScenes) names.push_back(entry.backup_file);
  names.push_back(kActiveSceneFile);
  return names;
}

std::string PlatformsSubfolder(char separator) {
  return std::string(kFrontendFolder) + separator + kPlatformsFolder;
}

bool IsGameExe(const std::string& path) { return EqualsIgnoringCase(LastName(path), kGameExe); }

namespace {

// Changes only A to Z, whatever the locale, so the bytes of multi-byte UTF-8 characters stay
// intact.
std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether `text` (in small letters) holds `word` with no letter or digit
// right before or after it.
bool HoldsWord(const std::string& text, const std::string& word) {
  // The search resumes one character after a rejected hit: in "xnfs nfs" the hit at 1 fails on the
  // x before it, and the one at 5 is accepted.
  for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
    const size_t end = at + word.size();
    if ((at == 0 || !IsAsciiLetterOrDigit(text[at - 1])) &&
        (end == text.size() || !IsAsciiLetterOrDigit(text[end]))) {
      return true;
    }
  }
  return false;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

bool NamesTheGame(const std::string& display_name) {
  const std::string folded = AsciiLower(display_name);
  // The text is already folded, so kTitleWords matches only if it is in small letters itself. The
  // short "nfs" must stand as a word, or "confs" would pass.
  return folded.find(kTitleWords) != std::string::npos &&
         (folded.find("need for speed") != std::string::npos || HoldsWord(folded, "nfs"));
}

std::string UninstallFolder(const std::string& install_location, const std::string& display_icon) {
  std::string folder = Trimmed(install_location);
  if (folder.empty()) {
    std::string file = Trimmed(display_icon);
    if (!file.empty() && file[0] == '"') {
      const size_t end = file.find('"', 1);
      file = file.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    } else if (const size_t comma = file.rfind(','); comma != std::string::npos) {
      file.erase(comma);
    }
    const size_t sep = file.find_last_of("\\/");
    folder = sep == std::string::npos ? std::string() : file.substr(0, sep + 1);
  }
  if (!folder.empty() && !IsSeparator(folder.back())) folder += '\\';
  return folder;
}

std::string PlatformsDirOf(const std::string& install_dir) {
  if (install_dir.empty()) return {};
  // A leading slash marks a Linux path; any other path gets backslashes.
  const char separator = install_dir[0] == '/' ? '/' : '\\';
  return JoinPath(install_dir, PlatformsSubfolder(separator), separator) + separator;
}

}  // namespace veltrask::game
