// The tag editor's own ID3v2 writer: writes the fields the user changed into an MP3 file's tag
// and nothing else. A field that reads as it did before keeps its frame byte for byte (or stays
// without one); a changed field replaces the frame the reader showed (TRCK, TIT2, TPE1, TALB, the
// year's TDRC or TYER, TCON, and the first COMM with an empty short description), where it
// stands, or is added at the end. Every other frame is carried over. A v2.3 or v2.4 tag in front is
// rewritten in its own version; a v2.2 tag, one with unsynchronisation or an extended header, or
// a tag appended after the audio becomes a v2.3 tag in front (id3v2_source.h). The fields changed
// are also written into an ID3v1 tag at the end where they fit. An edited text is written in
// ISO-8859-1 when it can be, else in UTF-16 with a byte-order mark (or CP949 marked ISO-8859-1,
// when the options ask for it: see EncodeTagText). Before the new file replaces the old one it is
// read back; a tag that would not read as written is refused, and the file is left untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tags/id3v2_source.h"
#include "tags/tag_fields.h"

namespace vexalo {

// Message texts for the writer's failures, spelt as the product shows them.
inline constexpr char kReadOnlyErrorText[] = "MP3 file Read-Only Error !!!";
inline constexpr char kTagWriteErrorText[] = " ID3 Tag Write Error !!! ";

enum class TagWriteResult {
  kWritten,         // the file now holds the new tag (or needed no change)
  kCannotOpen,      // missing, not a regular file, or not openable for reading and writing
  kReadOnly,        // the file is marked read-only (no owner write bit)
  kCannotCreate,    // the temporary file beside it cannot be created
  kBadTag,          // the old tag is damaged: its size, or a frame that reaches past its end
  kUnsupportedTag,  // a tag this writer cannot rewrite without loss (a frame without a v2.3
                    // form, a version it does not know, a tag too big)
  kWriteFailed,     // writing the new file failed (disk full, ...); the file is untouched
  kReadBackFailed,  // the new tag would not read back as written; the file is untouched
};

// The message text for a failure (kReadOnlyErrorText or kTagWriteErrorText); nullptr for
// kWritten.
const char* TagWriteMessage(TagWriteResult result);

enum class TagFrameMode { kReplace, kAdd };

// Frame identifiers by item number (TagItem order), as written into a v2.3 tag.
extern const char kTagFrameIds[kTagItemCount][5];
// The identifier written for `item` into a tag of `majorVersion`: the year is TDRC in v2.4,
// which has no TYER frame, and TYER otherwise.
const char* TagFrameId(int item, int majorVersion);

// Appends the frame of `item` (its text is fields.length[item] bytes of its slot) to `out`, the
// new frame area, whose end is the write position. In replace mode the old frame begins at
// `readPos` in `oldFrames`; `readPos` moves past it, and a replaced COMM keeps the old frame's
// language code. `majorVersion` (3 or 4) decides how frame sizes are written and read.
void PutTagFrame(TagFrameMode mode, int item, const TagFields& fields, int majorVersion,
                 std::string_view oldFrames, std::size_t& readPos, std::string& out,
                 const TagTextOptions& options = TagTextOptionsFromSettings());

// The new file: `tag` in front, then the pieces (bytes of their own, then a range of the old
// file). `keepFrom` is where the old file's bytes after its front tag begin (0 without one).
struct TagRewrite {
  std::string tag;
  std::uint64_t keepFrom = 0;
  std::vector<TagPiece> rest;
  bool unchanged = false;  // no field was changed: nothing to write
};

// Builds the new file from the old one (`read`, `fileSize` bytes) and the fields as the editor
// set them; a field counts as changed when it reads otherwise in the old file. Pure: touches no
// file. `why` receives the reason of a refusal, `notes` what the user should know (an ID3v1
// field left as it was, frames skipped as unreadable).
TagWriteResult BuildId3v2Tag(const SourceReader& read, std::uint64_t fileSize, const TagFields& fields,
                             TagRewrite& rewrite, std::string* why = nullptr,
                             const TagTextOptions& options = TagTextOptionsFromSettings(),
                             std::vector<std::string>* notes = nullptr);
// The same for a file held in memory whole.
TagWriteResult BuildId3v2Tag(std::string_view file, const TagFields& fields, TagRewrite& rewrite,
                             std::string* why = nullptr, const TagTextOptions& options = TagTextOptionsFromSettings(),
                             std::vector<std::string>* notes = nullptr);

// What the reader showed of a tag: the seven fields and the SyncMP3 sign (the first TXXX
// frame's description).
struct TagReading {
  TagFields fields;
  std::string sign;
};
// Empty when the new file reads back as written: each field as the editor set it (`expected`; a
// year may read with the date and time of carried frames after it, a genre by any text the list
// selects the same genre for), and the sign as it read before. Otherwise what differs, e.g.
// "Title reads '' instead of 'Song'", line breaks and control characters spelt out.
std::string ReadBackMismatch(const TagReading& expected, const std::string& signBefore,
                             const TagReading& got);

// Rewrites the file at `path` with the new tag. On any failure the file is untouched and `why`,
// when given, receives what failed and why; `notes` receives what the user should know.
TagWriteResult WriteId3v2Tag(const std::string& path, const TagFields& fields, std::string* why = nullptr,
                             const TagTextOptions& options = TagTextOptionsFromSettings(),
                             std::vector<std::string>* notes = nullptr);

}  // namespace vexalo
