#include "sync/srt_format.h"

#include "sync/word_timing.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "sync/timed_lyrics.h"

namespace vexalo {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlankLine(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

bool IsNumberLine(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return !line.empty() && std::all_of(line.begin(), line.end(), IsDigit);
}

// "hh:mm:ss,mmm" at `at`, moving past it: each field of one or two digits (hours up to two),
// minutes and seconds below 60, and the fraction after ',' or '.' of one to three digits, or none
// at all ("00:00:01").
std::optional<std::uint32_t> ReadSrtTime(std::string_view line, std::size_t& at) {
  auto number = [&](std::size_t least, std::size_t most, std::size_t* count = nullptr) -> std::optional<std::uint32_t> {
    std::uint32_t value = 0;
    std::size_t n = 0;
    while (at < line.size() && IsDigit(line[at]) && n < most) value = value * 10 + (line[at++] - '0'), ++n;
    if (n < least || (at < line.size() && IsDigit(line[at]))) return std::nullopt;
    if (count) *count = n;
    return value;
  };
  auto expect = [&](char a) {
    if (at >= line.size() || line[at] != a) return false;
    ++at;
    return true;
  };
  const auto hours = number(1, 2);
  if (!hours || !expect(':')) return std::nullopt;
  const auto minutes = number(1, 2);
  if (!minutes || *minutes > 59 || !expect(':')) return std::nullopt;
  const auto seconds = number(1, 2);
  if (!seconds || *seconds > 59) return std::nullopt;
  std::uint32_t millis = 0;
  if (at < line.size() && (line[at] == ',' || line[at] == '.')) {
    ++at;
    std::size_t digits = 0;
    const auto fraction = number(1, 3, &digits);
    if (!fraction) return std::nullopt;
    static constexpr std::uint32_t kScale[] = {0, 100, 10, 1};
    millis = *fraction * kScale[digits];
  }
  return ((*hours * 60 + *minutes) * 60 + *seconds) * 1000 + millis;
}

struct CueTimes {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::string_view after;  // what follows the end time (a position such as "X1:100 ..."), trimmed
};

// "start --> end", and what stands after the end (positions), which the editor does not keep.
std::optional<CueTimes> ParseCueTimes(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  CueTimes times;
  const auto start = ReadSrtTime(line, at);
  if (!start) return std::nullopt;
  while (at < line.size() && line[at] == ' ') ++at;
  if (line.substr(at, 3) != "-->") return std::nullopt;
  at += 3;
  while (at < line.size() && line[at] == ' ') ++at;
  const auto end = ReadSrtTime(line, at);
  if (!end || (at < line.size() && line[at] != ' ' && line[at] != '\t')) return std::nullopt;
  if (RoundToHundredths(*start) > kMaxLongTagMillis) return std::nullopt;
  times.start = *start;
  times.end = *end;
  times.after = line.substr(at);
  while (!times.after.empty() && (times.after.front() == ' ' || times.after.front() == '\t')) times.after.remove_prefix(1);
  while (!times.after.empty() && (times.after.back() == ' ' || times.after.back() == '\t')) times.after.remove_suffix(1);
  return times;
}

}  // namespace

SrtImport SrtToEditorForm(std::string_view srt) {
  SrtImport result;
  const TextLines split = SplitLines(srt);
  const std::vector<std::string_view>& lines = split.lines;
  struct Cue {
    CueTimes times;
    std::vector<std::string_view> text;
  };
  std::vector<Cue> cues;
  std::vector<std::string_view> leading;
  std::size_t n = 0;
  std::size_t blankFrom = 0;  // the blank lines before the block, kept with a bad one
  while (n < lines.size()) {
    if (IsBlankLine(lines[n])) {
      ++n;
      continue;
    }
    std::size_t end = n;
    while (end < lines.size() && !IsBlankLine(lines[end])) ++end;
    const std::size_t timeLine = IsNumberLine(lines[n]) && n + 1 < end ? n + 1 : n;
    if (auto times = ParseCueTimes(lines[timeLine])) {
      if (!times->after.empty())
        result.problems.push_back(LrcProblem{timeLine + 1, "\"" + std::string(times->after.substr(0, 32)) +
                                                               (times->after.size() > 32 ? "..." : "") +
                                                               "\" after the cue time is a position; it is not kept"});
      cues.push_back(Cue{*times, {lines.begin() + static_cast<std::ptrdiff_t>(timeLine) + 1,
                                  lines.begin() + static_cast<std::ptrdiff_t>(end)}});
    } else {
      result.problems.push_back(LrcProblem{
          timeLine + 1, "\"" + std::string(lines[timeLine].substr(0, 32)) + (lines[timeLine].size() > 32 ? "..." : "") +
                            "\" is no cue time (hh:mm:ss,mmm --> hh:mm:ss,mmm); the block is kept as lyrics"});
      std::vector<std::string_view>& into = cues.empty() ? leading : cues.back().text;
      into.insert(into.end(), lines.begin() + static_cast<std::ptrdiff_t>(blankFrom),
                  lines.begin() + static_cast<std::ptrdiff_t>(end));
    }
    n = end;
    blankFrom = end;
  }
  std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) {
    return RoundToHundredths(a.times.start) < RoundToHundredths(b.times.start);
  });
  std::string& out = result.editorText;
  auto put = [&out](std::string_view line) {
    out.append(line);
    out += "\r\n";
  };
  for (std::string_view line : leading) put(line);
  for (std::size_t k = 0; k < cues.size(); ++k) {
    put(EditorLongTag(cues[k].times.start));
    for (std::string_view line : cues[k].text) put(line);
    const std::uint32_t start = RoundToHundredths(cues[k].times.start);
    const std::uint32_t end = RoundToHundredths(cues[k].times.end);
    // The last cue's end is kept too, unless it is where the export ends a last cue anyway. A cue
    // of no length (a text a file hides) ends at once, even with the next cue in the same 10 ms.
    const bool last = k + 1 == cues.size();
    if (end >= start && end <= kMaxLongTagMillis &&
        (last ? end != start + kLastSrtCueMillis : end < RoundToHundredths(cues[k + 1].times.start) || end == start))
      put(EditorLongTag(cues[k].times.end));
  }
  return result;
}

std::string SrtTimeText(std::uint32_t millis) {
  std::string text(12, '0');
  auto put = [&](std::size_t at, std::uint32_t value, int digits) {
    for (int k = digits - 1; k >= 0; --k, value /= 10) text[at + k] = static_cast<char>('0' + value % 10);
  };
  put(0, millis / 3'600'000 % 100, 2);
  text[2] = ':';
  put(3, millis / 60'000 % 60, 2);
  text[5] = ':';
  put(6, millis / 1'000 % 60, 2);
  text[8] = ',';
  put(9, millis % 1'000, 3);
  return text;
}

std::string EditorFormToSrt(std::string_view editorText, std::optional<std::uint32_t> songMillis) {
  struct Cue {
    std::uint32_t start;
    std::string text;
  };
  std::vector<Cue> cues;
  // A line's end marked at its text's end ends its cue, as a stamped end does.
  const std::string text = LineEndMarksAsGroups(editorText);
  for (PlainTimedText& group : PlainGroupsInTimeOrder(text)) {
    std::string text;
    for (std::string_view line : SplitLines(group.text).lines) {
      if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
      if (!text.empty()) text += "\r\n";
      text.append(line);
    }
    // Groups of one time make one cue; but a group without text after a cue with text ends that
    // cue there (a cue of no length, as in an SRT file that hides a text), and what follows at
    // the same time is a cue of its own.
    const bool ends = text.empty() && !cues.empty() && !cues.back().text.empty();
    if (!cues.empty() && cues.back().start == group.millis && !ends) {
      if (!text.empty() && !cues.back().text.empty()) cues.back().text += "\r\n";
      cues.back().text += text;
    } else {
      cues.push_back(Cue{group.millis, std::move(text)});
    }
  }
  std::string out;
  int number = 0;
  for (std::size_t k = 0; k < cues.size(); ++k) {
    if (cues[k].text.empty()) continue;
    std::uint32_t end;
    if (k + 1 < cues.size()) {
      end = cues[k + 1].start;
    } else {
      // Never past the latest time SRT writes, so a cue near 99:59:59 still ends after it starts.
      end = std::min(cues[k].start + kLastSrtCueMillis, kLatestSrtMillis);
      if (songMillis && *songMillis > cues[k].start && *songMillis < end) end = *songMillis;
    }
    if (number != 0) out += "\r\n";
    out += std::to_string(++number) + "\r\n";
    out += SrtTimeText(cues[k].start) + " --> " + SrtTimeText(end) + "\r\n";
    out += cues[k].text + "\r\n";
  }
  return out;
}

}  // namespace vexalo
