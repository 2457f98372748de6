// vexalo-sync play: the terminal preview of a song. Decodes the file as the editor does, then
// plays it through the wave device and SDL2 audio, printing each Play Time read-out and each
// new lyric of the panel as they are shown.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "cli/cli_registry.h"
#include "cli/sync_cli.h"
#include "common/shared_state.h"
#include "common/control_ids.h"
#include "common/view_port.h"
#include "decode/decode_worker.h"
#include "playback/playback_speed.h"
#include "playback/transport.h"
#include "playback/wave_out_device.h"
#include "sync/sync_table.h"
#include "syncmp3/syncmp3_file.h"

namespace {

using namespace vexalo;

// Runs the play subcommand by driving the editor's playback workers with terminal views. Run
// parses the options, loads a SyncMP3 lyrics block when the file has one, and decodes the song
// through cli::DecodeSong. It then sets the shared playback state and runs WholePlayWorker or
// WindowPlayWorker on the calling thread. The workers draw through ActiveView: TerminalView gives
// a fixed answer to each editor query and hands out a TerminalCanvas under a recursive lock, and
// that canvas turns Play Time text and panel redraws into printed lines. SIGINT and SIGTERM store
// kCmdStop into TransportCommand, and the default handlers are put back once the worker returns.
const char kUsage[] =
    "Usage: vexalo-sync play SONG [--from M:SS.mmm] [--window] [--speed 0.5|0.75|1]\n"
    "Decodes the song (MP3, FLAC, Ogg Vorbis, Opus, M4A, WAV or AIFF) and plays it as the\n"
    "editor's Play does, printing each Play Time read-out on its own line and, when the file\n"
    "carries timed lyrics, each lyric as the panel shows it (as UTF-8). Ctrl+C stops.\n"
    "  --from M:SS.mmm  start there instead of at the beginning\n"
    "  --window         play the 200-frame window from the start, as the User View does\n"
    "  --speed S        play at 0.5, 0.75 or 1 times the speed, pitch kept (times stay the song's)\n";

// Declared ahead so kCommand can point at Run before its definition.
int Run(const std::vector<std::string>& args);
const cli::Subcommand kCommand{"play", "play a song, printing its play times and lyrics", kUsage, Run};
const cli::Registrar kRegistrar(kCommand);

// The waveform rectangle the read-outs are placed by; the Play Time slot is at (270, 5).
constexpr Rect kTerminalRect{0, 0, 480, 100};

void PrintLine(const std::string& text) { std::printf("%s\n", text.c_str()); }

// Prints what the editor would show: the Play Time slot's texts and new lyrics of the panel.
class TerminalCanvas : public Canvas {
 public:
  // Pixel, line, fill and bitmap drawing is dropped; GetPixel always gives 0.
  void SetPixel(int, int, Colour) override {}
  Colour GetPixel(int, int) override { return 0; }
  void Line(int, int, int, int, Colour) override {}
  void FillSolid(int, int, int, int, Colour) override {}
  void DrawBitmap(int, int, int) override {}
  void Text(int x, int y, const std::string& text) override {
    // Only text drawn at the Play Time slot (270, 5 from the rect's corner) is printed, and only
    // when it differs from the last one, so repeated redraws of the same read-out print once.
    if (x != kTerminalRect.left + 270 || y != kTerminalRect.top + 5 || text.empty() || text == m_lastPlayTime) return;
    m_lastPlayTime = text;
    PrintLine(text);
    std::fflush(stdout);
  }
  void TextOnColour(int, int, const std::string&, Colour) override {
    // The panel is drawn after its text is composed: print its lyric (after the 16-byte time
    // line) once each time it changes.
    const std::string panel = LyricPanelText.Get();
    // A panel of 16 bytes or fewer holds no lyric, and nothing is printed.
    const std::string lyric = panel.size() > 16 ? panel.substr(16) : std::string();
    if (lyric.empty() || lyric == m_lastLyric) return;
    m_lastLyric = lyric;
    // Splits the lyric at CRLF into lines, e.g. "A\r\nB" prints "A" then "B". A trailing "\r\n"
    // ends the loop without printing an empty line.
    std::size_t from = 0;
    while (from < lyric.size()) {
      std::size_t cr = lyric.find("\r\n", from);
      std::size_t end = cr == std::string::npos ? lyric.size() : cr;
      PrintLine(lyric.substr(from, end - from));
      from = cr == std::string::npos ? lyric.size() : cr + 2;
    }
    std::fflush(stdout);
  }

 private:
  std::string m_lastPlayTime;
  std::string m_lastLyric;
};

// Each dialog, editor or control request gets an empty, zero or fixed result, so the workers run
// without a window.
class TerminalView : public ViewPort {
 public:
  Answer MessageBox(const std::string& text, const std::string&, MessageStyle style) override {
    cli::Fail(text);
    // An Ok box answers Ok; any other style answers No, so each question the worker asks is
    // declined.
    return style == MessageStyle::Ok ? Answer::Ok : Answer::No;
  }
  std::optional<FileChoice> FileDialog(const FileDialogRequest&) override { return std::nullopt; }
  std::string GetEditorText() override { return std::string(); }
  void SetEditorText(const std::string&) override {}
  int EditorCaretLine() override { return 0; }
  // The editor looks like a single empty line starting at index 0.
  int EditorLineIndex(int line) override { return line == 0 ? 0 : -1; }
  void EditorSelect(int, int) override {}
  void EditorScroll(int) override {}
  int EditorFirstVisibleLine() override { return 0; }
  void EditorPaste() override {}
  void EditorSetLimit(int) override {}
  void SetControlText(int, const std::string&) override {}
  void SetControlNameText(int, const std::string&) override {}
  std::string GetControlText(int) override { return std::string(); }
  bool IsChecked(int) override { return false; }
  void SetChecked(int, bool) override {}
  // Every control reports the terminal rect, which puts the Play Time slot where TerminalCanvas
  // looks for it.
  Rect ControlRect(int) override { return kTerminalRect; }
  void SetFocus(int) override {}
  void SetSliderRange(int, int) override {}
  void SetSliderPos(int) override {}
  // The slider position comes from the shared SliderPos, since there is no slider to read.
  int GetSliderPos() override { return SliderPos.load(); }
  void EnableSlider(bool) override {}
  void SetStatusText(int pane, const std::string& text) override {
    // Only prompt-pane text is reported; other status panes are dropped.
    if (pane == kPanePrompt) cli::Fail(text);
  }
  void SetTitle(const std::string&) override {}
  void SetClipboardText(const std::string&) override {}
  Canvas& AcquireCanvas() override {
    // The lock stays held from AcquireCanvas until ReleaseCanvas, so each acquire must be paired
    // with a release. It is recursive, so the same thread can acquire again while it holds it.
    m_lock.lock();
    return m_canvas;
  }
  void ReleaseCanvas(Canvas&) override { m_lock.unlock(); }

 private:
  std::recursive_mutex m_lock;
  TerminalCanvas m_canvas;
};

// The handler only stores a value into TransportCommand.
extern "C" void StopOnSignal(int) { TransportCommand.store(kCmdStop); }

// "M:SS.mmm" (or "M:SS", "SS.mmm", "SS") as milliseconds; -1 when malformed.
int ParseStart(const std::string& text) {
  // Example "1:02.5": minutes 1, seconds 2, and fraction "5" padded to "500", so the result is
  // 60000 + 2000 + 500 = 62500.
  int minutes = 0, seconds = 0, millis = 0;
  std::size_t colon = text.find(':');
  std::string rest = text;
  auto number = [](const std::string& s, int& out) {
    // Each part must be one to six plain digits; signs and spaces make the text malformed.
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::atoi(s.c_str());
    return true;
  };
  if (colon != std::string::npos) {
    if (!number(text.substr(0, colon), minutes)) return -1;
    rest = text.substr(colon + 1);
  }
  std::size_t dot = rest.find('.');
  if (!number(rest.substr(0, dot), seconds)) return -1;
  if (dot != std::string::npos) {
    std::string frac = rest.substr(dot + 1);
    if (frac.empty() || frac.size() > 3 || !number(frac, millis)) return -1;
    while (frac.size() < 3) {
      frac += '0';
      millis *= 10;
    }
  }
  // Seconds above 59 are refused only after a minute part, so "75" alone is 75000 ms.
  if (colon != std::string::npos && seconds > 59) return -1;
  return minutes * 60000 + seconds * 1000 + millis;
}

// The even song position whose time is `ms`, within the decoded data.
std::uint64_t PositionOfTime(int ms) {
  // Example: with 25 ms frames and 4 bytes per frame, 1000 ms gives 40 frames, which is 160 bytes.
  const double frameMs = SongInfo.frameSeconds.load() * 1000.0;
  const std::uint64_t stored = storedBytes.load();
  // Without a frame duration, or with fewer than two stored bytes, playback starts at 0.
  if (frameMs <= 0 || stored < 2) return 0;
  double p = ms / frameMs * SongBytesPerFrame();
  auto pos = static_cast<std::uint64_t>(p);
  // Clearing bit 0 rounds down to an even position, and the clamp keeps at least two bytes left to
  // play.
  pos &= ~static_cast<std::uint64_t>(1);
  if (pos > stored - 2) pos = stored - 2;
  return pos;
}

int Run(const std::vector<std::string>& args) {
  std::string input;
  int startMs = 0;
  bool window = false;
  int speed = 100;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--from") {
      if (i + 1 >= args.size()) return cli::UsageError(kCommand, "--from needs a time");
      startMs = ParseStart(args[++i]);
      if (startMs < 0) return cli::UsageError(kCommand, "--from takes M:SS.mmm");
    } else if (args[i] == "--speed") {
      if (i + 1 >= args.size()) return cli::UsageError(kCommand, "--speed needs a value");
      const std::string value = args[++i];
      if (value == "0.5") {
        speed = 50;
      } else if (value == "0.75") {
        speed = 75;
      } else if (value == "1" || value == "1.0") {
        speed = 100;
      } else {
        return cli::UsageError(kCommand, "--speed takes 0.5, 0.75 or 1");
      }
    } else if (args[i] == "--window") {
      window = true;
    } else if (!args[i].empty() && args[i][0] == '-') {
      return cli::UsageError(kCommand, "unknown option '" + args[i] + "'");
    } else if (input.empty()) {
      input = args[i];
    } else {
      return cli::UsageError(kCommand, "only one input file");
    }
  }
  if (input.empty()) return cli::UsageError(kCommand, "no input file");
  if (int status = cli::RequireInput(input, cli::kMp3OpenError); status != cli::kExitOk) return status;

  // The table is reset first, so a file without a block plays with an empty lyrics table.
  ResetSyncTable(1);
  bool haveBlock = false;
  std::vector<unsigned char> block(kSyncBlockBytes);
  if (ReadSyncMp3Block(input, std::span<unsigned char, kSyncBlockBytes>(block.data(), kSyncBlockBytes), &haveBlock) == 1 &&
      haveBlock)
    ParseSyncBlock(kSyncMagic, block);

  PlayPosBytes.store(0);
  std::string cutShort;
  if (int status = cli::DecodeSong(input, cutShort); status != cli::kExitOk) return status;
  // A song that broke off plays as far as it decoded; the exit status still tells of the damage.
  if (!cutShort.empty()) cli::FailWith(cutShort, input);

  static TerminalView view;
  WaveRect = kTerminalRect;
  CurrentMp3Path = input;
  // The start position is computed after decoding because it reads storedBytes and the frame
  // duration that decoding sets.
  PlayPosBytes.store(PositionOfTime(startMs));
  CursorOffset.store(0);
  LyricPanelFresh.store(0);
  TransportCommand.store(kCmdNone);
  PlayerState.store(window ? kStateWindowView : kStateWholeView);
  ActiveView.store(&view);

  // The handlers use an empty mask and no flags.
  struct sigaction stop = {};
  stop.sa_handler = &StopOnSignal;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);

  PlaybackSpeedPercent.store(speed);
  WorkerBusy.store(1);
  // The chosen worker runs on this thread and returns when playback ends or a stop is stored.
  if (window) {
    WindowPlayWorker();
  } else {
    WholePlayWorker();
  }
  ActiveView.store(nullptr);
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  // A song that was cut short exits 1 even after it played as far as it decoded.
  return cutShort.empty() ? cli::kExitOk : cli::kExitError;
}

}  // namespace
