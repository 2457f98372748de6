/*
 * Storage for the state shared by the UI thread, the worker and the audio callback, with the
 * methods that publish values of more than one word. A time mark packs its three fields into one
 * 64-bit atomic, stored with release and loaded with acquire order, so a reader gets one whole
 * mark. Each text and the rectangle sit behind their own mutex and are returned as copies.
 */
#include "common/shared_state.h"


namespace vexalo {

std::atomic<std::uint64_t> storedBytes{0};
SongInfoData SongInfo;

// Zeroes every field, each with its own atomic store.
void SongInfoData::Reset() {
  layer = 0;
  mode = 0;
  sampleRate = 0;
  bitRate = 0;
  channels = 0;
  frameScale = 0;
  frameSeconds = 0.0;
  totalMinutes = 0;
  totalSeconds = 0;
  totalMillis = 0;
}

void AtomicTimeMark::Store(TimeMark t) noexcept {
  // minutes can pass 59 (they are not reduced to hours), so each field gets 21 bits.
  auto field = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v) & 0x1FFFFFu); };
  // Each field keeps its low 21 bits, so values 0 to 2,097,151 come back unchanged: 75:03.250
  // packs as 75<<42 | 3<<21 | 250, and Load shifts and masks the same three fields out.
  m_packed.store(field(t.minutes) << 42 | field(t.seconds) << 21 | field(t.millis), std::memory_order_release);
}

TimeMark AtomicTimeMark::Load() const noexcept {
  std::uint64_t p = m_packed.load(std::memory_order_acquire);
  return TimeMark{static_cast<int>((p >> 42) & 0x1FFFFF), static_cast<int>((p >> 21) & 0x1FFFFF),
                  static_cast<int>(p & 0x1FFFFF)};
}

void SharedText::Set(const std::string& text) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Keeps at most kTextCapacity - 1 = 511 bytes: a 600-byte text is stored as its first 511 bytes,
  // and a shorter one whole.
  m_text.assign(text, 0, kTextCapacity - 1);
}

std::string SharedText::Get() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_text;
}

std::atomic<int> PlayerState{kStateNoSong};
std::atomic<int> TransportCommand{kCmdNone};
std::atomic<int> WorkerBusy{0};
std::atomic<int> Decoding{0};
std::atomic<int> ProgressMillis{0};
std::atomic<int> SliderPos{0};
std::atomic<std::uint64_t> SliderStepBytes{0};
std::atomic<std::uint64_t> PlayPosBytes{0};
std::atomic<int> CursorOffset{0};
std::atomic<std::uint64_t> ColumnBytes{0};
std::atomic<std::uint64_t> ColumnStep{0};
std::atomic<int> ChunkFrames{4};
std::atomic<int> LyricPanelFresh{0};
std::atomic<int> BufferDoneFlag{0};

AtomicTimeMark PlayTime;
AtomicTimeMark WindowStart;

SharedText StartTimeText;
SharedText ProgressText;
SharedText EndTimeText;
SharedText WindowStartText;
SharedText WindowEndText;
SharedText PlayTimeText;
SharedText CursorTimeText;
SharedText LyricPanelText;

SharedRect WaveRect;

SharedRect& SharedRect::operator=(const Rect& r) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_rect = r;
  return *this;
}

Rect SharedRect::Load() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_rect;
}


std::string CurrentMp3Path;
std::string SyncSourcePath;
std::string CurrentMp3Name;
std::string CurrentMp3Folder;
std::string TextFilePath;
std::string TextFileName;

std::atomic<ViewPort*> ActiveView{nullptr};

}  // namespace vexalo
