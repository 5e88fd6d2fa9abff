#include "ui/dialog_text.h"

#include <cstddef>

namespace veltrask::ui {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The end of the UTF-8 character that begins at `at`.
size_t NextCharacter(std::string_view text, size_t at) {
  ++at;
  while (at < text.size() && !StartsCharacter(text[at])) ++at;
  return at;
}

// One run, broken into pieces that fit (see BreakLongRuns).
void BreakRun(std::string_view run, int max_width,
              const std::function<int(std::string_view)>& width, std::string_view brk,
              std::string& out) {
  while (width(run) > max_width) {
    size_t fits = 0;        // the longest start of `run` that fits, whole characters
    size_t after_sep = 0;   // the longest such start that ends with a separator
    for (size_t end = NextCharacter(run, 0); end < run.size(); end = NextCharacter(run, end)) {
      if (width(run.substr(0, end)) > max_width) break;
      fits = end;
      if (IsSeparator(run[end - 1])) after_sep = end;
    }
    size_t cut = after_sep > 0 ? after_sep : fits;
    if (cut == 0) cut = NextCharacter(run, 0);  // not even one character fits
    if (cut >= run.size()) break;
    out.append(run.substr(0, cut));
    out.append(brk);
    run.remove_prefix(cut);
  }
  out.append(run);
}

}  // namespace

std::string BreakLongRuns(const std::string& text, int max_width,
                          const std::function<int(std::string_view)>& width,
                          std::string_view brk) {
  std::string out;
  const std::string_view all(text);
  size_t at = 0;
  while (at < all.size()) {
    if (IsBlank(all[at])) {
      out.push_back(all[at++]);
      continue;
    }
    size_t end = at;
    while (end < all.size() && !IsBlank(all[end])) ++end;
    BreakRun(all.substr(at, end - at), max_width, width, brk, out);
    at = end;
  }
  return out;
}

std::string BreakAfterSeparators(const std::string& text, std::string_view brk) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    if (IsSeparator(text[i]) && i + 1 < text.size() && !IsBlank(text[i + 1])) out.append(brk);
  }
  return out;
}

std::string PickerStartFolder(const std::string& start,
                              const std::function<bool(const std::string&)>& exists,
                              const std::string& fallback) {
  std::string folder = start;
  while (!folder.empty()) {
    if (exists(folder)) return folder;
    // The top: "/", "C:\", "C:" and a name without separators have no parent.
    const size_t last = folder.find_last_of("\\/");
    if (last == std::string::npos) break;
    const bool drive_root = last == 2 && folder[1] == ':';
    if (last == 0 || drive_root) {
      if (folder.size() == last + 1) break;  // the root itself does not exist
      folder.resize(last + 1);               // up to the root
      continue;
    }
    if (last + 1 == folder.size()) {
      folder.pop_back();  // a trailing separator: the same folder
      continue;
    }
    folder.resize(last);
  }
  return fallback;
}

}  // namespace veltrask::ui
