/*
 * Decodes the first channel of a song file to 16-bit samples with FFmpeg's libraries, which are
 * loaded at run time. The container is told from the file's first bytes, and the demuxer reads
 * through I/O callbacks over a file descriptor or memory. The first sound stream's codec must be
 * one its container is allowed to carry. Open decodes up to the first samples and keeps them in
 * `pending` for Step to hand out first; each later Step reads one packet. Rates above 48 kHz or
 * below 8 kHz are resampled, and wider sample formats are dithered to 16 bits.
 */
#include "decode/av_decode_job.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

#include "common/input_file.h"
#include "decode/av_library.h"
#include "decode/decode_job.h"
#include "decode/dither.h"

namespace vexalo {

namespace {

// The buffer given to avio_alloc_context; State's destructor frees it through io->buffer.
constexpr int kIoBufferBytes = 64 * 1024;

// FFmpeg's functions. Open refuses a song when they cannot be loaded, so nothing else calls one then.
const AvLibrary& Av() {
  std::string why;
  return *LoadAvLibrary(why);
}
// Sample rates taken: from telephone speech to the highest rates studio files use.
constexpr int kLowestFileRate = 1'000;
constexpr int kHighestFileRate = 768'000;
// Packets looked at for the first samples before a file counts as holding no sound.
constexpr int kFirstSamplePackets = 4096;

// FFmpeg's complaints go nowhere but here: the last error it logged on this thread, which a
// refusal then quotes.
thread_local std::string t_lastLog;

// Keeps only messages at AV_LOG_ERROR or more severe (lower levels). Text is cut to 255 bytes, and
// trailing newlines, spaces and full stops are stripped, so "Bad header.\n" is kept as "Bad
// header".
void KeepLastError(void*, int level, const char* format, va_list args) {
  if (level > AV_LOG_ERROR) return;
  char text[256];
  std::vsnprintf(text, sizeof text, format, args);
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ' || line.back() == '.')) line.pop_back();
  if (!line.empty()) t_lastLog = line;
}

// The callback replaces FFmpeg's logging for every thread, once per process; each thread then sees
// only its own errors through t_lastLog.
void QuietLibraries() {
  static std::once_flag once;
  std::call_once(once, [] { Av().av_log_set_callback(&KeepLastError); });
}

std::string AvErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Av().av_strerror(code, text, sizeof text);
  return text;
}

// The library's words for a failure: what it logged last (when `logged`), else the error code's
// text.
std::string AvReason(int code, bool logged = true) {
  // The first letter is lower-cased so the reason reads on after a colon in the refusal texts:
  // "Bad header" becomes "bad header".
  std::string reason = !logged || t_lastLog.empty() ? AvErrorText(code) : t_lastLog;
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

bool StartsWith(std::string_view s, std::string_view magic, std::size_t at = 0) {
  return s.size() >= at + magic.size() && s.substr(at, magic.size()) == magic;
}

// Where an ID3v2 tag at the start ends (0 without one).
std::uint64_t Id3v2End(std::string_view h) {
  if (h.size() < 10 || !StartsWith(h, "ID3")) return 0;
  const auto* b = reinterpret_cast<const unsigned char*>(h.data());
  // The size in bytes 6..9 is four 7-bit groups, so a byte with its top bit set means no valid
  // tag.
  if (((b[6] | b[7] | b[8] | b[9]) & 0x80) != 0) return 0;
  // Example: size bytes 00 00 02 01 give (2 << 7) | 1 = 257, so the tag ends at 10 + 257 = 267; a
  // version-4 tag with the footer flag (0x10 in byte 5) adds 10 more.
  const std::uint64_t size = (std::uint64_t{b[6]} << 21) | (std::uint64_t{b[7]} << 14) | (b[8] << 7) | b[9];
  return 10 + size + ((b[3] == 4 && (b[5] & 0x10)) ? 10 : 0);
}

// FFmpeg's short demuxer names for av_find_input_format; MP4 is read by the "mov" demuxer. None
// gives null.
const char* DemuxerOf(AvContainer c) {
  switch (c) {
    case AvContainer::Flac: return "flac";
    case AvContainer::Ogg: return "ogg";
    case AvContainer::Mp4: return "mov";
    case AvContainer::Wav: return "wav";
    case AvContainer::Aiff: return "aiff";
    case AvContainer::None: break;
  }
  return nullptr;
}

// The container's name as the refusal texts show it.
const char* ContainerName(AvContainer c) {
  switch (c) {
    case AvContainer::Flac: return "FLAC";
    case AvContainer::Ogg: return "Ogg";
    case AvContainer::Mp4: return "MP4";
    case AvContainer::Wav: return "WAV";
    case AvContainer::Aiff: return "AIFF";
    case AvContainer::None: break;
  }
  return "";
}

// The PCM codecs WAV and AIFF may carry here; any other PCM variant fails CodecAllowed.
bool IsPcm(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_PCM_S8:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    case AV_CODEC_ID_PCM_S24BE:
    case AV_CODEC_ID_PCM_S32LE:
    case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F64LE:
    case AV_CODEC_ID_PCM_F64BE:
      return true;
    default:
      return false;
  }
}

bool IsFloatPcm(AVCodecID id) {
  return id == AV_CODEC_ID_PCM_F32LE || id == AV_CODEC_ID_PCM_F32BE || id == AV_CODEC_ID_PCM_F64LE ||
         id == AV_CODEC_ID_PCM_F64BE;
}

// The codecs each container may carry here.
bool CodecAllowed(AvContainer c, AVCodecID id) {
  switch (c) {
    case AvContainer::Flac: return id == AV_CODEC_ID_FLAC;
    case AvContainer::Ogg: return id == AV_CODEC_ID_VORBIS || id == AV_CODEC_ID_OPUS || id == AV_CODEC_ID_FLAC;
    case AvContainer::Mp4: return id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_ALAC;
    case AvContainer::Wav:
    case AvContainer::Aiff: return IsPcm(id);
    case AvContainer::None: break;
  }
  return false;
}

// Codecs outside the list fall back to FFmpeg's own name, or "unknown" when it has none.
std::string CodecLabel(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_FLAC: return "FLAC";
    case AV_CODEC_ID_VORBIS: return "Vorbis";
    case AV_CODEC_ID_OPUS: return "Opus";
    case AV_CODEC_ID_AAC: return "AAC";
    case AV_CODEC_ID_ALAC: return "ALAC";
    default: break;
  }
  if (IsPcm(id)) return "PCM";
  const char* name = Av().avcodec_get_name(id);
  return name ? name : "unknown";
}

std::string FormatLabel(AvContainer c, AVCodecID id) {
  switch (c) {
    case AvContainer::Flac: return "FLAC";
    case AvContainer::Ogg:
      // Only Vorbis, Opus and FLAC pass CodecAllowed for Ogg, so anything else here is Vorbis.
      return id == AV_CODEC_ID_OPUS ? "Opus" : id == AV_CODEC_ID_FLAC ? "Ogg FLAC" : "Ogg Vorbis";
    case AvContainer::Mp4: return "M4A " + CodecLabel(id);
    case AvContainer::Wav: return "WAV";
    case AvContainer::Aiff: return "AIFF";
    case AvContainer::None: break;
  }
  return "";
}

// Sample-entry codes of protected MP4 audio; Open refuses a stream carrying one.
bool IsEncryptedTag(std::uint32_t tag) {
  return tag == MKTAG('d', 'r', 'm', 's') || tag == MKTAG('e', 'n', 'c', 'a') || tag == MKTAG('d', 'r', 'm', 'i');
}

// A sample of the first channel as a fixed-point value with 28 fraction bits (1.0 = 2^28), the
// dither's input.
std::int32_t FixedOf(double v) {
  // Clamped just under ±8 so the scaled value fits int32: 7.99 × 2^28 ≈ 2.1448e9 < 2^31. Example:
  // 0.5 becomes 134217728.
  const double scaled = std::clamp(v, -7.99, 7.99) * 268435456.0;
  return static_cast<std::int32_t>(std::lrint(scaled));
}

std::int16_t Dither16(std::int32_t fixed, DitherState& state) {
  return static_cast<std::int16_t>(DitherSample(16, fixed, state));
}

// "M:SS.hh" of a sample count.
std::string SongClockText(std::int64_t samples, int rate) {
  // The rate is floored at 1 against division by zero. Example: 150,000 samples at 48,000 Hz are
  // 312 centiseconds (312.5 truncated), shown as "0:03.12".
  const std::int64_t cs = samples * 100 / std::max(1, rate);
  char text[40];
  std::snprintf(text, sizeof text, "%lld:%02lld.%02lld", static_cast<long long>(cs / 6000),
                static_cast<long long>(cs / 100 % 60), static_cast<long long>(cs % 100));
  return text;
}

}  // namespace

// Judges the container from the first bytes. After an ID3v2 tag only a FLAC mark is accepted, and
// only when it lies within `h`. An MP4 is known by a box type at offset 4, just after the box's
// size field.
AvContainer AvContainerOf(std::string_view h) {
  const std::uint64_t tagEnd = Id3v2End(h);
  if (tagEnd != 0) return tagEnd < h.size() && StartsWith(h, "fLaC", tagEnd) ? AvContainer::Flac : AvContainer::None;
  if (StartsWith(h, "fLaC")) return AvContainer::Flac;
  if (StartsWith(h, "OggS")) return AvContainer::Ogg;
  if ((StartsWith(h, "RIFF") || StartsWith(h, "RF64")) && StartsWith(h, "WAVE", 8)) return AvContainer::Wav;
  if (StartsWith(h, "FORM") && (StartsWith(h, "AIFF", 8) || StartsWith(h, "AIFC", 8))) return AvContainer::Aiff;
  for (std::string_view box : {"ftyp", "moov", "mdat", "wide"})
    if (StartsWith(h, box, 4)) return AvContainer::Mp4;
  return AvContainer::None;
}

// Examples: 96,000 Hz is not a multiple of 44,100, so it becomes 48,000; 176,400 becomes 44,100;
// 6,000 is raised to 8,000; 22,050 stays.
int SongRateFor(int fileRate) {
  if (fileRate > 48'000) return fileRate % 44'100 == 0 ? 44'100 : 48'000;
  if (fileRate < 8'000) return 8'000;
  return fileRate;
}

// Example: "FLAC : 44100 Hz 16 bit stereo". The bits are left out while they are 0, as they stay
// for lossy codecs.
std::string AvFactsText(const AvSongFacts& f) {
  std::string text = f.format + " : " + std::to_string(f.fileRate) + " Hz";
  if (f.bits > 0) text += " " + std::to_string(f.bits) + " bit" + (f.floatSamples ? " float" : "");
  if (f.channels == 1)
    text += " mono";
  else if (f.channels == 2)
    text += " stereo";
  else
    text += " " + std::to_string(f.channels) + " channels";
  return text;
}

// All one open song needs. It is the opaque pointer of the I/O callbacks, so it must stay at one
// address while the format context lives. Its destructor frees the FFmpeg objects it holds.
struct AvSongDecoder::State {
  // Where the bytes come from: a descriptor kept to its size at open, or memory.
  InputFile file;
  const unsigned char* memory = nullptr;
  std::uint64_t size = 0;
  std::uint64_t pos = 0;

  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* decoder = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwrContext* resampler = nullptr;
  // Index of the chosen sound stream, -1 until Open finds one.
  int stream = -1;
  AvContainer container = AvContainer::None;

  AvSongFacts facts;
  DitherState dither;
  std::vector<std::int16_t> pending;  // the first samples, decoded at open
  std::vector<float> floatIn, floatOut;
  // Counted at the song rate, after any resampling; ShortOfStated compares it with the stated
  // length.
  std::int64_t handedOut = 0;  // samples handed out so far
  // In the stream's time base; AV_NOPTS_VALUE when unknown, which keeps the next packet from
  // counting as a gap.
  std::int64_t nextPts = AV_NOPTS_VALUE;  // where the next packet should start
  bool flushed = false;        // the decoder has been told the packets are over
  bool ended = false;
  std::string error;

  // With AVFMT_FLAG_CUSTOM_IO set, closing the input leaves the I/O context alone, so it is freed
  // last. Its buffer is freed through io->buffer, since FFmpeg may have replaced the one first
  // given.
  ~State() {
    // Without FFmpeg's libraries nothing of theirs was made.
    std::string missing;
    if (!LoadAvLibrary(missing)) return;
    Av().swr_free(&resampler);
    Av().av_frame_free(&frame);
    Av().av_packet_free(&packet);
    Av().avcodec_free_context(&decoder);
    Av().avformat_close_input(&format);
    if (io) Av().av_freep(&io->buffer);
    Av().avio_context_free(&io);
  }

  // Gives at most what is left before `size`, the size taken at open, so bytes a file gains later
  // are never read. Returns AVERROR_EOF at that limit or when the read yields nothing, and EIO
  // when the read fails.
  int Read(std::uint8_t* to, int bytes) {
    if (pos >= size) return AVERROR_EOF;
    const std::uint64_t want = std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes), size - pos);
    if (memory) {
      std::memcpy(to, memory + pos, want);
      pos += want;
      return static_cast<int>(want);
    }
    const ssize_t got = file.ReadAt(to, want, pos);
    if (got < 0) return AVERROR(EIO);
    if (got == 0) return AVERROR_EOF;
    pos += static_cast<std::uint64_t>(got);
    return static_cast<int>(got);
  }

  std::int64_t Seek(std::int64_t offset, int whence) {
    // AVSEEK_SIZE only asks for the size; AVSEEK_FORCE is dropped and the rest of `whence` picks
    // the base.
    if (whence & AVSEEK_SIZE) return static_cast<std::int64_t>(size);
    whence &= ~AVSEEK_FORCE;
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
      base = static_cast<std::int64_t>(pos);
    else if (whence == SEEK_END)
      base = static_cast<std::int64_t>(size);
    else if (whence != SEEK_SET)
      return AVERROR(EINVAL);
    // Targets before 0, or beyond int64's range, are refused. Targets past the end are accepted,
    // and Read then gives EOF.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) || base + offset < 0)
      return AVERROR(EINVAL);
    pos = static_cast<std::uint64_t>(base + offset);
    return static_cast<std::int64_t>(pos);
  }

  // Static trampolines for avio_alloc_context, which takes plain function pointers and passes
  // State back as `opaque`.
  static int ReadPacket(void* opaque, std::uint8_t* to, int bytes) { return static_cast<State*>(opaque)->Read(to, bytes); }
  static std::int64_t SeekTo(void* opaque, std::int64_t offset, int whence) {
    return static_cast<State*>(opaque)->Seek(offset, whence);
  }

  bool ReadHead(std::string& head, std::uint64_t at, std::size_t bytes) {
    // Reading wholly past the end gives an empty head and success; false only when the file read
    // fails.
    head.assign(static_cast<std::size_t>(std::min<std::uint64_t>(bytes, at < size ? size - at : 0)), '\0');
    if (head.empty()) return true;
    if (memory) {
      std::memcpy(head.data(), memory + at, head.size());
      return true;
    }
    const ssize_t got = file.ReadAt(head.data(), head.size(), at);
    if (got < 0) return false;
    // A short read leaves a shorter head, which the magic checks then see as missing bytes.
    head.resize(static_cast<std::size_t>(got));
    return true;
  }

  // The first channel of the decoded frame, appended to `out` as 16-bit samples (or, when the
  // rate changes, as floats for the resampler).
  void TakeFirstChannel(std::vector<std::int16_t>& out) {
    const int n = frame->nb_samples;
    const int channels = std::max(1, frame->ch_layout.nb_channels);
    const auto fmt = static_cast<AVSampleFormat>(frame->format);
    const bool planar = Av().av_sample_fmt_is_planar(fmt) != 0;
    // In a planar format the first plane holds channel 0 alone. In a packed one channel 0 is every
    // `channels`-th sample: packed stereo reads p[0], p[2], p[4].
    const int stride = planar ? 1 : channels;
    const std::uint8_t* data = frame->extended_data[0];
    if (n <= 0 || data == nullptr) return;

    // With a resampler the samples go in as floats scaled to ±1.0, and the dither is applied to
    // its output.
    if (resampler) {
      floatIn.resize(static_cast<std::size_t>(n));
      for (int i = 0; i < n; ++i) floatIn[static_cast<std::size_t>(i)] = static_cast<float>(SampleAsDouble(fmt, data, i * stride));
      Resample(floatIn.data(), n, out);
      return;
    }
    const std::size_t base = out.size();
    out.resize(base + static_cast<std::size_t>(n));
    std::int16_t* to = out.data() + base;
    // Planar formats map to their packed counterparts, so one case serves both layouts.
    switch (Av().av_get_packed_sample_fmt(fmt)) {
      case AV_SAMPLE_FMT_U8: {
        const std::uint8_t* p = data;
        // U8 is offset by 128: 0 gives -32768, 128 gives 0, 255 gives 32512.
        for (int i = 0; i < n; ++i) to[i] = static_cast<std::int16_t>((p[i * stride] - 128) * 256);
        break;
      }
      case AV_SAMPLE_FMT_S16: {
        const auto* p = reinterpret_cast<const std::int16_t*>(data);
        if (stride == 1) {
          std::memcpy(to, p, static_cast<std::size_t>(n) * 2);
        } else {
          for (int i = 0; i < n; ++i) to[i] = p[i * stride];
        }
        break;
      }
      case AV_SAMPLE_FMT_S32: {
        const auto* p = reinterpret_cast<const std::int32_t*>(data);
        // Shifting right by 3 gives the dither's 28 fraction bits: the full scale 2^31 becomes
        // 2^28, that is 1.0.
        for (int i = 0; i < n; ++i) to[i] = Dither16(p[i * stride] >> 3, dither);
        break;
      }
      case AV_SAMPLE_FMT_S64: {
        const auto* p = reinterpret_cast<const std::int64_t*>(data);
        // Shifting right by 35 maps the 64-bit full scale 2^63 to 2^28.
        for (int i = 0; i < n; ++i) to[i] = Dither16(static_cast<std::int32_t>(p[i * stride] >> 35), dither);
        break;
      }
      case AV_SAMPLE_FMT_FLT: {
        const auto* p = reinterpret_cast<const float*>(data);
        for (int i = 0; i < n; ++i) to[i] = Dither16(FixedOf(p[i * stride]), dither);
        break;
      }
      case AV_SAMPLE_FMT_DBL: {
        const auto* p = reinterpret_cast<const double*>(data);
        for (int i = 0; i < n; ++i) to[i] = Dither16(FixedOf(p[i * stride]), dither);
        break;
      }
      default:
        // A sample format not listed hands out nothing for this frame.
        out.resize(base);
        break;
    }
  }

  // `i` already includes the stride; the result is scaled so that full scale is ±1.0.
  static double SampleAsDouble(AVSampleFormat fmt, const std::uint8_t* data, int i) {
    switch (Av().av_get_packed_sample_fmt(fmt)) {
      case AV_SAMPLE_FMT_U8: return (data[i] - 128) / 128.0;
      case AV_SAMPLE_FMT_S16: return reinterpret_cast<const std::int16_t*>(data)[i] / 32768.0;
      case AV_SAMPLE_FMT_S32: return reinterpret_cast<const std::int32_t*>(data)[i] / 2147483648.0;
      case AV_SAMPLE_FMT_S64: return static_cast<double>(reinterpret_cast<const std::int64_t*>(data)[i]) / 9223372036854775808.0;
      case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(data)[i];
      case AV_SAMPLE_FMT_DBL: return reinterpret_cast<const double*>(data)[i];
      default: return 0.0;
    }
  }

  // Feeds `n` floats (none to drain) through the resampler and appends what comes out.
  void Resample(const float* in, int n, std::vector<std::int16_t>& out) {
    // swr_get_out_samples bounds the output for `n` more inputs, including what the resampler
    // still buffers, so `room` holds all of it. A null input with a count of 0 drains that
    // buffered tail.
    const int room = Av().swr_get_out_samples(resampler, n);
    if (room <= 0) return;
    floatOut.resize(static_cast<std::size_t>(room));
    auto* outPlane = reinterpret_cast<std::uint8_t*>(floatOut.data());
    const auto* inPlane = reinterpret_cast<const std::uint8_t*>(in);
    const int got = Av().swr_convert(resampler, &outPlane, room, in ? &inPlane : nullptr, in ? n : 0);
    if (got <= 0) return;
    const std::size_t base = out.size();
    out.resize(base + static_cast<std::size_t>(got));
    for (int i = 0; i < got; ++i) out[base + static_cast<std::size_t>(i)] = Dither16(FixedOf(floatOut[static_cast<std::size_t>(i)]), dither);
  }

  // Takes every frame the decoder has ready. 0 when it wants more, 1 at its end, the error code
  // (< 0) on an error.
  int Drain(std::vector<std::int16_t>& out) {
    // Frames are taken until the decoder asks for more input or reports its end.
    for (;;) {
      const int r = Av().avcodec_receive_frame(decoder, frame);
      if (r == AVERROR(EAGAIN)) return 0;
      if (r == AVERROR_EOF) return 1;
      if (r < 0) return r;
      TakeFirstChannel(out);
      Av().av_frame_unref(frame);
    }
  }

  // Whether the packet just read starts later than the one before it ended: packets in between
  // were lost (a damaged page or frame that the demuxer stepped over).
  bool SkipsAhead() {
    const AVStream* st = format->streams[stream];
    // Slack of 40 ms in the stream's time base, at least one tick. Example: at 1/44100 that is
    // 1,764 ticks, so a packet starting 2,000 ticks after the previous one ended marks a gap.
    const std::int64_t slack = std::max<std::int64_t>(1, Av().av_rescale_q(40, AVRational{1, 1000}, st->time_base));
    const bool gap = packet->pts != AV_NOPTS_VALUE && nextPts != AV_NOPTS_VALUE && packet->pts > nextPts + slack;
    // A packet without a duration makes the expected start unknown. A packet without a pts moves
    // the expectation on by its duration, when both are known.
    if (packet->pts != AV_NOPTS_VALUE)
      nextPts = packet->duration > 0 ? packet->pts + packet->duration : AV_NOPTS_VALUE;
    else if (nextPts != AV_NOPTS_VALUE && packet->duration > 0)
      nextPts += packet->duration;
    else
      nextPts = AV_NOPTS_VALUE;
    return gap;
  }

  // Whether the song stops well short of the length its file states.
  bool ShortOfStated() const {
    // Slack of a tenth of a second or 4,096 samples, whichever is more: 4,800 at 48,000 Hz. With
    // no stated length (0) the song is never short.
    const std::int64_t slack = std::max<std::int64_t>(facts.songRate / 10, 4096);
    return facts.statedSamples > 0 && handedOut + slack < facts.statedSamples;
  }
  std::string CutShortText() const {
    return "the file is cut short (it states " + SongClockText(facts.statedSamples, facts.songRate) + ")";
  }

  // A packet that does not decode: when it was the last one in a file shorter than it says, the
  // file was cut off inside it; anywhere else the sound is damaged.
  int FailDecoding(int code) {
    // One packet is read ahead only to learn whether the failing packet was the last; it is
    // dropped, as decoding ends here.
    const bool last = flushed || Av().av_read_frame(format, packet) < 0;
    Av().av_packet_unref(packet);
    if (last && ShortOfStated()) return Fail(CutShortText());
    return Fail("damaged " + facts.codec + " sound: " + AvReason(code, false));
  }

  // Setting `ended` with an error makes every later Next return -1.
  int Fail(const std::string& what) {
    error = what;
    ended = true;
    return -1;
  }

  // One packet in, its samples out (see Step).
  int Next(std::vector<std::int16_t>& out) {
    // After the end, Next repeats the end check: 0 for a clean end, -1 if it found the song cut
    // short. After an error it keeps returning -1.
    if (ended) return error.empty() ? EndCheck() : -1;
    // Cleared so a refusal quotes only what FFmpeg logged during this step.
    t_lastLog.clear();
    const std::size_t before = out.size();
    if (!flushed) {
      const int r = Av().av_read_frame(format, packet);
      // A read error once every byte has been read counts as the end of the packets; the end check
      // then judges whether the song was cut short.
      if (r == AVERROR_EOF || (r < 0 && pos >= size)) {
        flushed = true;
        // A null packet puts the decoder into draining, so the frames it still holds come out.
        Av().avcodec_send_packet(decoder, nullptr);
      } else if (r < 0) {
        return Fail("the file cannot be read on: " + AvReason(r));
      } else if (packet->stream_index != stream) {
        Av().av_packet_unref(packet);
        // Packets of other streams, such as a cover picture, are dropped; the caller steps again.
        return kStepNeedInput;
      } else {
        if (Av().av_packet_get_side_data(packet, AV_PKT_DATA_ENCRYPTION_INFO, nullptr) != nullptr) {
          Av().av_packet_unref(packet);
          return Fail("encrypted " + facts.codec + " cannot be played");
        }
        if (SkipsAhead()) {
          // What the decoder still holds belongs before the gap; it is handed out, then decoding
          // ends there rather than close the gap and put every later stamp out of time.
          Av().av_packet_unref(packet);
          Av().avcodec_send_packet(decoder, nullptr);
          Drain(out);
          handedOut += static_cast<std::int64_t>(out.size() - before);
          return Fail("sound is missing there: a part of the file is damaged or lost");
        }
        const int sent = Av().avcodec_send_packet(decoder, packet);
        Av().av_packet_unref(packet);
        if (sent < 0 && sent != AVERROR(EAGAIN)) return FailDecoding(sent);
      }
    }
    const int drained = Drain(out);
    if (drained < 0) return FailDecoding(drained);
    // The decoder has ended, or a flushed step gave nothing. The resampler's tail is drained once,
    // and decoding ends.
    if (drained > 0 || (flushed && out.size() == before)) {
      if (resampler) Resample(nullptr, 0, out);
      ended = true;
    }
    const std::size_t got = out.size() - before;
    handedOut += static_cast<std::int64_t>(got);
    // With nothing handed out at the end, the result comes from the end check, so a positive
    // return always means samples were appended.
    if (ended && got == 0) return EndCheck();
    return got > 0 ? static_cast<int>(got) : kStepNeedInput;
  }

  // At the end: a song that stops well short of the length its file states was cut or damaged.
  int EndCheck() {
    if (!ShortOfStated()) return 0;
    error = CutShortText();
    return -1;
  }
};

// Defined here, where State is a complete type, as destroying the owning pointer requires.
AvSongDecoder::AvSongDecoder() = default;
AvSongDecoder::~AvSongDecoder() = default;

// Closes any open song first. The size is taken once and bounds every later read.
bool AvSongDecoder::OpenFile(const std::string& path, std::string& why) {
  Close();
  m_state = std::make_unique<State>();
  if (!m_state->file.Open(path)) {
    why = "it cannot be read: " + m_state->file.Why();
    Close();
    return false;
  }
  m_state->size = m_state->file.Size();
  return Open(why);
}

// The bytes are not copied: they must stay alive and unchanged until Close or the next open.
bool AvSongDecoder::OpenMemory(std::string_view bytes, std::string& why) {
  Close();
  m_state = std::make_unique<State>();
  m_state->memory = reinterpret_cast<const unsigned char*>(bytes.data());
  m_state->size = bytes.size();
  return Open(why);
}

// Each refusal closes the decoder, so IsOpen is false after any failure and `why` holds the reason
// in lower case.
bool AvSongDecoder::Open(std::string& why) {
  std::string missing;
  if (!LoadAvLibrary(missing)) {
    why = "FFmpeg's libraries, which decode it, cannot be loaded: " + missing;
    Close();
    return false;
  }
  QuietLibraries();
  t_lastLog.clear();
  State& s = *m_state;
  auto refuse = [&](const std::string& reason) {
    why = reason;
    Close();
    return false;
  };
  if (s.size == 0) return refuse("it is empty");

  std::string head;
  // 64 bytes are enough for every mark AvContainerOf looks for (the furthest ends at byte 12).
  if (!s.ReadHead(head, 0, 64)) return refuse("it cannot be read: " + s.file.Why());
  const std::uint64_t tagEnd = Id3v2End(head);
  if (tagEnd != 0) {
    std::string behind;
    // Behind an ID3v2 tag only FLAC is accepted; any other container stays None and is refused.
    if (!s.ReadHead(behind, tagEnd, 4)) return refuse("it cannot be read: " + s.file.Why());
    if (StartsWith(behind, "fLaC")) s.container = AvContainer::Flac;
  } else {
    s.container = AvContainerOf(head);
  }
  if (s.container == AvContainer::None) return refuse("not an audio file this program opens (FLAC, Ogg, MP4, WAV or AIFF)");
  const std::string kind = ContainerName(s.container);

  const AVInputFormat* demuxer = Av().av_find_input_format(DemuxerOf(s.container));
  auto* buffer = static_cast<std::uint8_t*>(Av().av_malloc(kIoBufferBytes));
  if (!demuxer || !buffer) {
    Av().av_free(buffer);
    return refuse("out of memory");
  }
  // Read-only I/O with no write callback. `&s` becomes the callbacks' opaque pointer.
  s.io = Av().avio_alloc_context(buffer, kIoBufferBytes, 0, &s, &State::ReadPacket, nullptr, &State::SeekTo);
  s.format = Av().avformat_alloc_context();
  if (!s.io || !s.format) {
    if (!s.io) Av().av_free(buffer);
    return refuse("out of memory");
  }
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  const int opened = Av().avformat_open_input(&s.format, nullptr, demuxer, nullptr);
  if (opened < 0) {
    // A failed avformat_open_input frees the context, so the pointer is cleared to keep the
    // destructor from freeing it again.
    s.format = nullptr;  // freed by the failed open
    // When the demuxer has read to the end, the header is taken as cut short, not quoted from
    // FFmpeg.
    return refuse("not a readable " + kind + " file: " +
                  (s.pos >= s.size ? std::string("its header is damaged or cut short") : AvReason(opened)));
  }

  // The first sound stream is the song; cover pictures may stand beside it, moving pictures not.
  for (unsigned i = 0; i < s.format->nb_streams; ++i) {
    const AVStream* st = s.format->streams[i];
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
      return refuse("not an audio file: it holds video");
    if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && s.stream < 0) s.stream = static_cast<int>(i);
  }
  if (s.stream < 0) return refuse("not an audio file: it holds no sound");
  AVStream* st = s.format->streams[s.stream];
  const AVCodecParameters* par = st->codecpar;
  s.facts.codec = CodecLabel(par->codec_id);
  if (IsEncryptedTag(par->codec_tag) || Av().av_stream_get_side_data(st, AV_PKT_DATA_ENCRYPTION_INIT_INFO, nullptr))
    return refuse("encrypted " + s.facts.codec + " cannot be played");
  if (!CodecAllowed(s.container, par->codec_id))
    return refuse(kind + " holding " + s.facts.codec + " sound is not a song format this program plays");

  const AVCodec* codec = Av().avcodec_find_decoder(par->codec_id);
  if (!codec) return refuse("no decoder for " + s.facts.codec + " is installed");
  s.decoder = Av().avcodec_alloc_context3(codec);
  s.packet = Av().av_packet_alloc();
  s.frame = Av().av_frame_alloc();
  if (!s.decoder || !s.packet || !s.frame) return refuse("out of memory");
  if (int r = Av().avcodec_parameters_to_context(s.decoder, par); r < 0) return refuse("out of memory");
  s.decoder->thread_count = 1;
  // Gives the decoder the time base of the packets' timestamps.
  s.decoder->pkt_timebase = st->time_base;
  if (int r = Av().avcodec_open2(s.decoder, codec, nullptr); r < 0)
    return refuse("its " + s.facts.codec + " sound cannot be decoded: " + AvReason(r));

  AvSongFacts& f = s.facts;
  f.format = FormatLabel(s.container, par->codec_id);
  f.fileRate = s.decoder->sample_rate;
  f.channels = s.decoder->ch_layout.nb_channels;
  if (f.fileRate <= 0 || f.channels <= 0) return refuse("its " + s.facts.codec + " sound states no sample rate or channels");
  if (f.fileRate < kLowestFileRate || f.fileRate > kHighestFileRate)
    return refuse("its sample rate of " + std::to_string(f.fileRate) + " Hz is none a song has");
  f.songRate = SongRateFor(f.fileRate);
  // A resampler exists only when the rate changes. It is mono, since only the first channel is fed
  // to it.
  if (f.songRate != f.fileRate) {
    AVChannelLayout mono;
    Av().av_channel_layout_default(&mono, 1);
    // A fixed number of filter phases: an exact ratio of two odd rates would ask for tables of
    // any size.
    if (Av().swr_alloc_set_opts2(&s.resampler, &mono, AV_SAMPLE_FMT_FLT, f.songRate, &mono, AV_SAMPLE_FMT_FLT, f.fileRate, 0,
                            nullptr) < 0 ||
        Av().av_opt_set_int(s.resampler, "exact_rational", 0, 0) < 0 || Av().swr_init(s.resampler) < 0)
      return refuse("its sample rate of " + std::to_string(f.fileRate) + " Hz cannot be converted");
  }
  // The stated length in song-rate samples. Example: a duration of 960,000 at 1/96,000 with a song
  // rate of 48,000 gives 480,000. The stream's duration is preferred over the container's.
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
    f.statedSamples = Av().av_rescale_q(st->duration, st->time_base, AVRational{1, f.songRate});
  else if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
    f.statedSamples = Av().av_rescale_q(s.format->duration, AVRational{1, AV_TIME_BASE}, AVRational{1, f.songRate});

  // Decoding up to the first samples finds an encrypted or broken stream now, before the song
  // open lets go of the song it has.
  for (int packets = 0; s.pending.empty(); ++packets) {
    const int got = s.Next(s.pending);
    if (got == -1) return refuse(s.error);
    if (got == 0 || packets >= kFirstSamplePackets) return refuse("not an audio file: no sound could be decoded from it");
  }
  // Reset because Step counts the pending samples again when it hands them out.
  s.handedOut = 0;

  if (IsPcm(par->codec_id)) {
    f.bits = Av().av_get_bits_per_sample(par->codec_id);
    f.floatSamples = IsFloatPcm(par->codec_id);
  } else if (par->codec_id == AV_CODEC_ID_FLAC || par->codec_id == AV_CODEC_ID_ALAC) {
    // FLAC and ALAC report their bit depth. Lossy codecs keep 0, which AvFactsText leaves out.
    f.bits = s.decoder->bits_per_raw_sample > 0 ? s.decoder->bits_per_raw_sample : par->bits_per_raw_sample;
  }
  f.bitRate = par->bit_rate > 0 ? par->bit_rate : s.decoder->bit_rate;
  // Estimated from size and length when FFmpeg gives no bit rate. Example: 10,000,000 bytes over
  // 2,646,000 samples at 44,100 Hz (60 s) gives about 1,333,333 bit/s.
  if (f.bitRate <= 0 && f.statedSamples > 0)
    f.bitRate = static_cast<std::int64_t>(static_cast<double>(s.size) * 8.0 * f.songRate / static_cast<double>(f.statedSamples));
  return true;
}

const AvSongFacts& AvSongDecoder::Facts() const {
  // Empty facts when nothing is open.
  static const AvSongFacts kNone;
  return m_state ? m_state->facts : kNone;
}

// Returns the count of samples appended, kStepNeedInput, 0 at a clean end, or -1 with Error() set.
// The first call hands out the samples Open decoded.
int AvSongDecoder::Step(std::vector<std::int16_t>& out) {
  if (!m_state || !m_state->decoder) return 0;
  State& s = *m_state;
  if (!s.pending.empty()) {
    const int n = static_cast<int>(s.pending.size());
    out.insert(out.end(), s.pending.begin(), s.pending.end());
    s.handedOut += n;
    s.pending.clear();
    // The vector's memory is released, since it is used only once.
    s.pending.shrink_to_fit();
    return n;
  }
  return s.Next(out);
}

const std::string& AvSongDecoder::Error() const {
  static const std::string kNone;
  return m_state ? m_state->error : kNone;
}

void AvSongDecoder::Close() { m_state.reset(); }

bool AvSongDecoder::IsOpen() const { return m_state && m_state->decoder; }

// Decodes the whole song only to count its samples at the song rate. True even when decoding
// stopped on an error, with the count up to that point; false only when the open fails.
bool CountAvSongSamples(const std::string& path, std::int64_t& samples, std::string& why) {
  samples = 0;
  AvSongDecoder decoder;
  if (!decoder.OpenFile(path, why)) return false;
  std::vector<std::int16_t> chunk;
  for (;;) {
    chunk.clear();
    const int got = decoder.Step(chunk);
    // A step that ends decoding on an error may still hand out what came before it.
    samples += static_cast<std::int64_t>(chunk.size());
    if (got == 0 || got == -1) break;
  }
  return true;
}

namespace {
// The single decoder behind the decode job; AvDecodeJobDecoder gives access to it while the job is
// active.
AvSongDecoder g_job;
std::atomic<bool> g_jobActive{false};
}  // namespace

// Refused while DecodeJobHeld reports a held job. Otherwise the other decode job and this one are
// ended before the file opens. Returns 1 on success, and 0 on failure with `why`, when given, set.
int StartAvDecodeJob(const std::string& path, std::string* why) {
  if (DecodeJobHeld()) {
    if (why) *why = "a decode is still running";
    return 0;
  }
  EndDecodeJob();
  EndAvDecodeJob();
  std::string reason;
  if (!g_job.OpenFile(path, reason)) {
    if (why) *why = reason;
    return 0;
  }
  g_jobActive.store(true);
  return 1;
}

bool AvDecodeJobActive() { return g_jobActive.load(); }

AvSongDecoder* AvDecodeJobDecoder() { return g_jobActive.load() ? &g_job : nullptr; }

void EndAvDecodeJob() {
  // The flag is cleared before the decoder closes, so AvDecodeJobDecoder returns null from then
  // on.
  g_jobActive.store(false);
  g_job.Close();
}

}  // namespace vexalo
