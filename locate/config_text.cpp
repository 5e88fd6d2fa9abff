/*
 * Turns a remembered place into key=value lines and back, so a key written by ConfigText must
 * match one that ParseConfigText compares.
 */
#include "locate/config_text.h"

#include "base/text.h"

namespace veltrask::locate {

std::optional<Place> ParseConfigText(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  text = WithoutByteOrderMark(text);
  Place entry;
  for (size_t at = 0; at < text.size();) {
    const size_t newline = text.find('\n', at);
    std::string_view line = text.substr(at, newline == std::string_view::npos ? newline : newline - at);
    // Moved on before any `continue` below, so a skipped line cannot stall the loop.
    at = newline == std::string_view::npos ? text.size() : newline + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    // Only the first '=' splits: "folder=/g/a=b" gives "/g/a=b", blanks kept.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq);
    if (key == "folder") entry.folder = line.substr(eq + 1);
    if (key == "prefix") entry.prefix = line.substr(eq + 1);
  }
  // A prefix alone is no place, and a later empty "folder=" clears an earlier one.
  if (entry.folder.empty()) return std::nullopt;
  return entry;
}

std::string ConfigText(const Place& entry) {
  std::string text = "# Veltrask: the game's folder chosen by hand\nfolder=" + entry.folder + "\n";
  if (!entry.prefix.empty()) text += "prefix=" + entry.prefix + "\n";
  return text;
}

}  // namespace veltrask::locate
