// Word mode: while the song plays, a key stamps the next word of the caret's line (a short tag
// before it), another the line's end (a group without lyric after it), and a third takes the last
// stamp back; each is one undoable step. With word mode on, Insert TimeInfo's key stamps words
// instead of lines. UI thread only; with no active view nothing happens.
#pragma once

#include <cstdint>
#include <string>

#include "sync/word_timing.h"

namespace vexalo {

class ViewPort;
class LyricsHistory;

bool WordModeOn();
void SetWordMode(bool on);
// The units words are stamped in: CJK text by syllable when the setting asks for it.
WordUnits CurrentWordUnits();

void StampNextWordCommand(ViewPort& view, LyricsHistory& history);
void StampLineEndCommand(ViewPort& view, LyricsHistory& history);
void UnstampLastCommand(ViewPort& view, LyricsHistory& history);
// Fill Line Words on the caret's line (FillLineWords), onsets from the song shown; one step.
void FillLineWordsCommand(ViewPort& view, LyricsHistory& history);

// Status pane 0 after a stamp: " Word Time = MM:SS.CC ".
inline constexpr char kWordStampedFormat[] = " Word Time = %02d:%02d.%02d ";
inline constexpr char kLineEndStampedFormat[] = " Line End = %02d:%02d.%02d ";
// Status pane 0 after Fill Line Words: the words filled, and how many of them an onset moved.
inline constexpr char kWordsFilledFormat[] = " Words Filled = %zu, on Onsets = %zu ";
// One of the formats above with a time in it.
std::string WordTimeText(const char* format, std::uint32_t ms);

}  // namespace vexalo
