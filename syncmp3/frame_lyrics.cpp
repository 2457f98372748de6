/*
 * Reads the ID3v2 tag in front of the audio, or else the one after it, and picks one lyrics frame
 * from it. All SYLT frames are tried before any USLT frame, and within each kind the
 * highest-ranked readable frame wins. The audio is probed for its MPEG frame length at most once,
 * and only when a SYLT counts its times in MPEG frames. The first failure's reason and the notes
 * on the chosen frame go back with the result.
 */
#include "syncmp3/frame_lyrics.h"

#include "common/input_file.h"
#include "tags/id3v2_source.h"
#include "tags/mpeg_audio_probe.h"

namespace vexalo {

namespace {

// A lyrics SYLT scores 2 and a matching key scores 1, so a lyrics SYLT of another key (2) beats a
// non-lyrics SYLT of the preferred key (1).
int Rank(const ParsedLyricsFrame& frame, const LyricsFrameKey& preferred, bool sylt) {
  int rank = 0;
  if (sylt && frame.contentType == kSyltLyricsType) rank += 2;
  if (frame.key == preferred) rank += 1;
  return rank;
}

}  // namespace

FrameLyrics ReadFrameLyrics(const std::string& path, const LyricsFrameKey& preferred, bool plainUslt) {
  FrameLyrics result;
  InputFile in;
  if (!in.Open(path)) return result;
  const SourceReader read = DescriptorReader(in.Fd());
  const Id3Layout layout = LocateTags(read, in.Size());
  Id3Tag tag;
  std::string why;
  if (layout.frontBytes != 0) {
    if (!ReadId3Tag(read, 0, in.Size(), tag, why)) return result;
  } else if (layout.trailingBytes != 0) {
    if (!ReadId3Tag(read, layout.trailingStart, layout.trailingStart + layout.trailingBytes, tag, why)) return result;
  } else {
    return result;
  }

  // The lambda defers probing the audio until a SYLT in MPEG frames needs it.
  return FrameLyricsOfTag(tag, preferred, plainUslt, [&path] { return MillisPerMpegFrame(path); });
}

FrameLyrics FrameLyricsOfTag(const Id3Tag& tag, const LyricsFrameKey& preferred, bool plainUslt,
                             const std::function<double()>& millisPerMpegFrame) {
  FrameLyrics result;
  double millisPerFrame = -1;
  for (const char* id : {"SYLT", "USLT"}) {
    const bool sylt = id[0] == 'S';
    int best = -1;
    for (const Id3Frame& frame : tag.frames) {
      if (frame.id != id) continue;
      std::string body, reason;
      ParsedLyricsFrame parsed;
      bool ok = frame.PlainData(body);
      if (!ok) reason = "its data is encrypted or does not inflate";
      if (ok && sylt) {
        // Byte 4 is the time format, after the encoding byte and the three-byte language. A value
        // below 0 means the length is not yet known; with no callback it becomes 0, which makes
        // the parse fail.
        if (body.size() > 4 && body[4] == kSyltMpegFramesFormat && millisPerFrame < 0)
          millisPerFrame = millisPerMpegFrame ? millisPerMpegFrame() : 0;
        ok = ParseSyltBody(body, parsed, reason, millisPerFrame > 0 ? millisPerFrame : 0);
      } else if (ok) {
        ok = ParseUsltBody(body, parsed, reason);
      }
      if (!ok) {
        // Only the first failure is kept.
        if (result.why.empty()) result.why = std::string(id) + ": " + (reason.empty() ? "unreadable" : reason);
        continue;
      }
      // A USLT without LRC stamps counts only when plainUslt is set.
      if (!sylt && !parsed.lrc && !plainUslt) continue;
      if (parsed.editorText.empty()) continue;
      const int rank = Rank(parsed, preferred, sylt);
      // The strict comparison keeps the earlier frame in the tag when ranks tie.
      if (rank > best) {
        best = rank;
        result.frame = std::move(parsed);
        result.source = sylt ? FrameLyricsSource::kSylt : FrameLyricsSource::kUslt;
      }
    }
    // A chosen SYLT ends the search, so USLT frames are read only when no SYLT qualified.
    if (result.source != FrameLyricsSource::kNone) break;
  }
  const ParsedLyricsFrame& taken = result.frame;
  const char* name = result.source == FrameLyricsSource::kSylt ? "SYLT" : "USLT";
  if (result.source != FrameLyricsSource::kNone) {
    if (taken.cutBytes != 0)
      result.notes.push_back(std::string("the ") + name + " frame's last entry is cut short (" +
                             std::to_string(taken.cutBytes) + " bytes); its " + std::to_string(taken.entries) +
                             " complete entries are read");
    if (taken.utf8InLatin1)
      result.notes.push_back(std::string("the ") + name + " frame's text is marked ISO-8859-1 but is UTF-8, and is read as UTF-8");
    // Only ParseUsltBody fills documentNotes, hence the USLT label.
    for (const std::string& note : taken.documentNotes)
      result.notes.push_back(std::string("the USLT frame's ") + LyricsDocumentName(taken.document) + ": " + note);
    if (result.source == FrameLyricsSource::kSylt && taken.timeFormat == kSyltMpegFramesFormat)
      result.notes.push_back("the SYLT frame counts its times in MPEG frames of " + std::to_string(millisPerFrame) +
                             " ms each");
  }
  return result;
}

}  // namespace vexalo
