// sync/: the lyrics formats: the SyncText stored form and its conversions to and from the editor
// form, the SyncTable block, the timed groups that LRC and SRT are made from, and the LRC and SRT
// files themselves. Above common/ only.
//
// The SyncText form of timed lyrics (SyncText files, SyncTable texts: CP949 bytes) and the
// editor form (the core's UTF-8): the conversions between them, the block builder, the line
// formatter that takes a parsed block apart again, and the Text Open loader.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/shared_state.h"
#include "common/text_encoding.h"
#include "sync/sync_table.h"

namespace vexalo {

// The SyncText form holds at most this many bytes: with its terminating zero it fills the
// 30,720-byte lyrics buffer of the players.
constexpr std::size_t kMaxLyricsTextBytes = 30'719;
constexpr std::size_t kSyncTextAreaBytes = 30'720;  // the block builder's scan limit
constexpr std::size_t kSyncTagOutBytes = 16;
constexpr std::size_t kSyncLineTextBytes = 512;

inline constexpr char kTextDataError000[] = "Text Data Error 000 !!!";
inline constexpr char kTextDataError999[] = "Text Data Error 999 !!!";

// The stored marks as characters: ™ (CP949 0xA2 0xE2) opens a long tag, ☞ (0xA2 0xD1) a short
// one, ☜ (0xA2 0xD0) closes both.
inline constexpr std::string_view kStoredLongChar = "\xE2\x84\xA2";
inline constexpr std::string_view kStoredShortChar = "\xE2\x98\x9E";
inline constexpr std::string_view kStoredCloseChar = "\xE2\x98\x9C";

// On UTF-8 text: stored tags (™, 8 digits, ☜; ☞, 6 digits, ☜) become editor tags (§, 8 digits,
// »; «, 6 digits, »), found only where a character begins and only with all their digits.
void StoredToEditorForm(std::string& text);
// The reverse. A tag keeps its number of characters, so line and column places stay.
void EditorToStoredForm(std::string& text);
// Six-digit long tags (™ and HHMMSS with no further two bytes and ☜ making a long tag of them;
// bytes counted as CP949 counts them) and the line break after them (CR LF, LF, CR or none)
// become long tags with hundredths 00 and CR LF.
void ExpandSixDigitTags(std::string& text);

// Editor-form lyrics in the SyncText form: CP949 bytes, or why they cannot be written so.
struct SyncTextBytes {
  std::string bytes;
  // Characters CP949 does not hold (an escape of a zero byte counts as one): how many, the
  // first, and where it stands in the editor's text.
  std::size_t unencodable = 0;
  char32_t firstUnencodable = 0;
  TextPosition firstUnencodableAt;
  bool tooLong = false;  // more than kMaxLyricsTextBytes bytes
  bool Ok() const { return unencodable == 0 && !tooLong; }
};
SyncTextBytes EncodeSyncText(std::string_view editorText);
// "3 characters have no CP949 form, the first 'é' on line 4, column 12: save as LRC, or change
// them".
std::string NoCp949FormText(std::size_t count, char32_t first, const TextPosition& at);
std::string NoCp949FormText(const SyncTextBytes& encoded);
// True when the text (UTF-8) holds a stored long tag or six-digit tag: ™ and six digits.
bool HoldsStoredTags(std::string_view text);
// SyncText bytes (CP949) in editor form; bytes that are no CP949 character stay as escapes.
std::string EditorFromSyncText(std::string_view cp949, std::size_t* invalidBytes = nullptr);

// Builds the SyncTable block from stored-form lyrics into `block`. On failure errorText becomes
// kTextDataError000 (lyrics not starting with a long tag, a group over 512 bytes; the block is
// untouched) or kTextDataError999 (the lyrics reach 30,720 bytes: the block is written all the
// same, unless it would not fit the block buffer, which leaves it untouched). True without error.
bool BuildSyncBlock(std::string_view stored, std::span<unsigned char, kSyncBlockBytes> block,
                    std::string& errorText);
// The same into SyncBlockBuffer.
bool BuildSyncBlock(std::string_view stored, std::string& errorText);
// The lyric panel's block of editor-form lyrics in any script: the SyncTable layout with UTF-8
// texts, in which the stored marks stand as their CP949 bytes (0xA2 0xD0 after the hundredths,
// 0xA2 0xD1 and 0xA2 0xD0 around a short tag; no UTF-8 character begins with 0xA2). The rules of
// BuildSyncBlock hold, a group's 512 bytes counted as its CP949 form counts them (a character
// CP949 does not hold counts its display width), but the block has no overall limit: it is
// parsed with SyncTextCoding::kUtf8. False with errorText kTextDataError000 as BuildSyncBlock.
bool BuildPanelBlock(std::string_view editorText, std::vector<unsigned char>& block, std::string& errorText);

// Entry i of SharedSyncTable as a stored-form long tag (tagLength bytes of tagOut) and its lyric
// (the returned number of bytes of textOut); -1 when i is out of range. An entry without text
// gives tagLength 0 and 0. A text of up to 512 bytes comes back whole; a longer one is cut to
// 510, and a 511- or 512-byte lyric that needs a CR LF appended to 510 (never inside a character).
int FormatSyncLine(int i, std::span<unsigned char, kSyncTagOutBytes> tagOut, int& tagLength,
                   std::span<unsigned char, kSyncLineTextBytes> textOut);
// FormatSyncLine for every entry, appended in order: the stored text that MP3 open rebuilds.
// A block of at most 30,720 bytes rebuilds to far less than the editor holds, so nothing is
// left out. Empty when no table is parsed.
std::string RebuildSyncText();

// The Text Open loader over a file's bytes.
struct LoadedSyncText {
  bool fits = false;  // false: the file (or its expanded text) is too big for the editor
  std::string text;   // editor-form lyrics, or the "File size Over" text when !fits
  DecodedText read;   // how the file was read
};
// "File size Over => (%d bytes > File Size)!!!" with the given limit.
std::string FileSizeOverText(std::size_t limit = kEditorCapacity);
// A file of kEditorCapacity bytes or more is refused with FileSizeOverText; so is one whose text
// in editor form would pass kMaxEditorTextBytes. Otherwise the text read in the chosen encoding,
// six-digit tags expanded, in editor form.
LoadedSyncText LoadSyncText(std::string_view fileBytes, EncodingChoice choice = EncodingChoice::Cp949);

}  // namespace vexalo
