#include "ui/dialog_text.h"

#include <cstddef>

#include "base/path.h"

namespace veltrask::ui {
namespace {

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

// `text` with each run of characters without a blank given to `each`, which
// appends what stands for it to `out`; blanks and line breaks stay as they are.
std::string EachRun(const std::string& text,
                    const std::function<void(std::string_view run, std::string& out)>& each) {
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
    each(all.substr(at, end - at), out);
    at = end;
  }
  return out;
}

}  // namespace

std::string BreakLongRuns(const std::string& text, int max_width,
                          const std::function<int(std::string_view)>& width,
                          std::string_view brk) {
  return EachRun(text, [&](std::string_view run, std::string& out) {
    BreakRun(run, max_width, width, brk, out);
  });
}

std::string BreakAfterSeparators(const std::string& text, std::string_view brk, int min_width,
                                 const std::function<int(std::string_view)>& width) {
  return EachRun(text, [&](std::string_view run, std::string& out) {
    const bool wide = width(run) > min_width;
    for (size_t i = 0; i < run.size(); ++i) {
      out.push_back(run[i]);
      if (wide && IsSeparator(run[i]) && i + 1 < run.size()) out.append(brk);
    }
  });
}

std::string ShortenInMiddle(const messages::ChoiceLine& choice, int max_width,
                            const std::function<int(std::string_view)>& width,
                            std::string_view ellipsis) {
  const std::string line = choice.Text();
  if (width(line) <= max_width) return line;
  const std::string_view all(line);
  // The start that stays: where it came from (the launcher and the game).
  const size_t head_end = line.size() - choice.folder.size();
  const std::string_view head = all.substr(0, head_end);
  const std::string_view folder = all.substr(head_end);
  // The last part: from the separator before the last name (trailing
  // separators belong to it).
  size_t last = folder.size();
  while (last > 0 && IsSeparator(folder[last - 1])) --last;
  const size_t sep = last == 0 ? std::string_view::npos : folder.find_last_of("\\/", last - 1);
  const size_t tail_start = sep == std::string_view::npos ? 0 : sep;
  const auto joined = [&](size_t front_end, size_t back_start) {
    std::string s(head);
    s.append(folder.substr(0, front_end));
    s.append(ellipsis);
    s.append(folder.substr(back_start));
    return s;
  };
  if (tail_start > 0 && width(joined(0, tail_start)) <= max_width) {
    // As many of the first names as fit (each with its separator), then as
    // many more of the last ones.
    size_t front = 0;
    for (size_t i = 0; i < tail_start; ++i) {
      if (!IsSeparator(folder[i])) continue;
      if (width(joined(i + 1, tail_start)) > max_width) break;
      front = i + 1;
    }
    size_t back = tail_start;
    while (back > front) {
      const size_t before = folder.find_last_of("\\/", back - 1);
      if (before == std::string_view::npos || before < front) break;
      if (width(joined(front, before)) > max_width) break;
      back = before;
    }
    return joined(front, back);
  }
  // Too narrow for that: the start up to the game's name with the ellipsis
  // and as much of the last part's end as fits; where even that start does
  // not fit, the most of it that does, with the ellipsis.
  const std::string_view tail = folder.substr(tail_start);
  std::string shown(head);
  shown.append(ellipsis);
  if (width(shown) > max_width) {
    size_t end = NextCharacter(all, 0);  // at least one character
    for (size_t next = end; next < all.size(); next = NextCharacter(all, next)) {
      if (width(std::string(all.substr(0, next)).append(ellipsis)) > max_width) break;
      end = next;
    }
    return std::string(all.substr(0, end)).append(ellipsis);
  }
  size_t from = tail.size();
  for (size_t at = tail.size(); at > 0;) {
    --at;
    if (!StartsCharacter(tail[at])) continue;
    if (width(std::string(shown).append(tail.substr(at))) > max_width) break;
    from = at;
  }
  return shown.append(tail.substr(from));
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
