/*
 * Picks the tag reader for a file and turns ID3 genre and time-stamp texts into what players show.
 * ReadSongTags opens the file, reads up to 64 bytes from its start and asks each format in
 * SongTagFormats' order; the first whose ClaimsFile accepts reads the file, and its success or
 * reason is final, with no later format tried.
 */
#include "tags/song_tags.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/input_file.h"
#include "tags/genre_names.h"
#include "tags/mpeg_song_tags.h"
#include "tags/tagged_song.h"

namespace vexalo {

const std::vector<const SongTagFormat*>& SongTagFormats() {
  // Built once; the tagged-song reader must come before the MPEG one.
  static const std::vector<const SongTagFormat*> formats = {&TaggedSongTagFormat(), &MpegSongTagFormat()};
  return formats;
}

bool ReadSongTags(const std::string& path, SongTagReading& out, const TagTextOptions& options, std::string* why) {
  InputFile in;
  if (!in.Open(path)) {
    if (why) *why = in.Why();
    return false;
  }
  char head[64] = {};
  const ssize_t got = in.ReadAt(head, sizeof head, 0);
  if (got < 0) {
    if (why) *why = in.Why();
    return false;
  }
  // A file shorter than 64 bytes gives a shorter head, never zeros past its end.
  const std::string_view start(head, static_cast<std::size_t>(got));
  out = SongTagReading{};
  for (const SongTagFormat* format : SongTagFormats()) {
    if (!format->ClaimsFile(DescriptorReader(in.Fd()), in.Size(), start)) continue;
    std::string reason;
    if (format->Read(in.Fd(), in.Size(), out, options, reason)) return true;
    if (why) *why = reason;
    return false;
  }
  if (why) *why = "no reader takes this kind of file";
  return false;
}

namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// A genre by its ID3v1 number, a cover or a remix; "Unknown" for a number beyond every list.
std::string NamedGenre(std::string_view id) {
  if (id == "CR") return "Cover";
  if (id == "RX") return "Remix";
  // At most nine digits keeps stoi within int; a number GenreNameOfNumber does not know gives
  // "Unknown".
  if (AllDigits(id) && id.size() <= 9)
    if (const char* name = GenreNameOfNumber(std::stoi(std::string(id)))) return name;
  return "Unknown";
}

}  // namespace

std::string TimeStampText(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Every separator ends a part and the text's end ends the last; two separators in a row give an
  // empty part, which stops the output. Only six parts are taken.
  for (std::size_t i = 0; i <= text.size() && parts.size() < 6; ++i) {
    if (i < text.size() && !std::strchr("-T:/.", text[i]) && !std::isspace(static_cast<unsigned char>(text[i]))) continue;
    parts.push_back(text.substr(start, i - start));
    // A run of blanks parts the text once.
    if (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
      while (i + 1 < text.size() && std::isspace(static_cast<unsigned char>(text[i + 1]))) ++i;
    start = i + 1;
  }
  std::string out;
  static const char* const kSeparators[] = {"-", "-", " ", ":", ":"};
  // Example: "2004-05-03T10:20" gives parts 2004, 05, 03, 10, 20 and then "2004-05-03 10:20".
  for (std::size_t k = 0; k < parts.size(); ++k) {
    std::string_view part = parts[k];
    bool negative = false;
    if (!part.empty() && (part[0] == '+' || part[0] == '-')) {
      negative = part[0] == '-';
      part.remove_prefix(1);
    }
    // The first part that is no number ends the text; a leading sign is read, so "+7" writes "07".
    if (!AllDigits(part) || part.size() > 9) break;
    char number[32];
    const long value = std::stol(std::string(part)) * (negative ? -1 : 1);
    std::snprintf(number, sizeof number, k == 0 ? "%04ld" : "%02ld", value);
    if (k > 0) out += kSeparators[k - 1];
    out += number;
  }
  return out;
}

std::string GenreNameOf(std::string_view text) {
  // A plain number of 256 or more falls through and, having no parenthesis, is returned as it
  // stands.
  if (AllDigits(text) && text.size() <= 9 && std::stoi(std::string(text)) < 256) return NamedGenre(text);
  if (text == "CR" || text == "RX") return NamedGenre(text);
  // "(n)" references, any number of them, then an optional name; the first genre named counts.
  std::size_t pos = 0;
  std::string first;
  while (pos < text.size() && text[pos] == '(') {
    const std::size_t close = text.find(')', pos);
    if (close == std::string_view::npos) break;
    const std::string_view id = text.substr(pos + 1, close - pos - 1);
    // Any other parenthesis stops the scan, and the text from it on is returned: "(live)" stays
    // "(live)".
    if (!(AllDigits(id) || id == "CR" || id == "RX")) break;
    if (first.empty()) first = NamedGenre(id);
    pos = close + 1;
  }
  // NamedGenre never returns "", so any reference read makes its name the result and the trailing
  // name is ignored.
  if (!first.empty()) return first;
  std::string_view rest = text.substr(pos);
  // "((" stands for a name that begins with a parenthesis.
  if (rest.substr(0, 2) == "((") rest.remove_prefix(1);
  return std::string(rest);
}

}  // namespace vexalo
