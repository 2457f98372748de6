/*
 * Steps libmad one MP3 frame per call for the process-wide job. StartDecodeJob resets
 * TheDecodeJob, opens the file, seeks past leading tags, allocates the input buffer and installs
 * the five callbacks on g_decoder. NextFrame runs one Step: the input callback refills the buffer,
 * and the output callback converts samples into TheFrameScratch, from which NextFrame copies them
 * out. When a step needs input, NextFrame calls Refill and returns -2 so the caller steps again.
 * EndDecodeJob releases the decoder, buffer and file, and g_jobHeld keeps a new start off a job
 * the worker still uses.
 */
#include "decode/decode_job.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/input_file.h"
#include "decode/av_decode_job.h"
#include "tags/mpeg_audio_probe.h"

namespace vexalo {

DecodeJob TheDecodeJob;
FrameScratch TheFrameScratch;

namespace {

FrameDecoder g_decoder;
// Set by the worker and read by the UI thread, hence atomic.
std::atomic<bool> g_jobHeld{false};

// Stands in when no error callback is given: a bad CRC mutes the frame when the last one was
// bad as well, then the frame is ignored; any other error skips it.
enum mad_flow DefaultError(void* data, struct mad_stream* stream, struct mad_frame* frame) {
  int* badLast = static_cast<int*>(data);
  // Any error other than a bad CRC returns continue, which Step treats as a skipped frame.
  if (stream->error != MAD_ERROR_BADCRC) return MAD_FLOW_CONTINUE;
  if (*badLast)
    mad_frame_mute(frame);
  else
    *badLast = 1;
  return MAD_FLOW_IGNORE;
}

// libmad leaves the value 4 in a header's layer field after a reserved layer code, outside the
// values of its enum type; the field is read as the plain integer it holds.
template <typename Enum>
int RawEnum(const Enum& field) {
  std::underlying_type_t<Enum> raw;
  static_assert(sizeof raw == sizeof field);
  // Copying the bytes reads the stored integer without loading an out-of-range enum value.
  std::memcpy(&raw, &field, sizeof raw);
  return static_cast<int>(raw);
}

}  // namespace

enum mad_flow DecodeInputCallback(void* data, struct mad_stream* stream) {
  DecodeJob& job = *static_cast<DecodeJob*>(data);
  // Once the guard bytes have been appended, every later call stops, which NextFrame turns into
  // the end of decoding.
  if (job.endOfInput || job.inputBuffer == nullptr) return MAD_FLOW_STOP;

  // next_frame is null before the first buffer is set; otherwise the unconsumed tail is kept. For
  // example, with 40,000 bytes held and next_frame at 39,200, the last 800 bytes move to the
  // front, leaving 39,200 bytes of room.
  if (stream->next_frame != nullptr) {
    const unsigned char* begin = job.inputBuffer;
    const unsigned char* end = begin + job.inputLength;
    std::uint32_t keep = 0;
    // A next_frame outside the buffer keeps nothing.
    if (stream->next_frame >= begin && stream->next_frame <= end)
      keep = static_cast<std::uint32_t>(end - stream->next_frame);
    if (keep > 0 && stream->next_frame != begin) std::memmove(job.inputBuffer, stream->next_frame, keep);
    job.inputLength = keep;
  }

  std::size_t room = kInputBufferBytes - job.inputLength;
  // Capping the read at fileBytesLeft stops reading at the audio span's end, so trailing tags and
  // any later growth of the file are never read.
  if (room > job.fileBytesLeft) room = static_cast<std::size_t>(job.fileBytesLeft);
  ssize_t got = 0;
  if (room > 0 && job.file >= 0) {
    // Only a negative return is retried; a 0 (end of file) ends the loop at once.
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
      got = ::read(job.file, job.inputBuffer + job.inputLength, room);
      if (got >= 0) break;
    }
  }
  if (got > 0) job.fileBytesLeft -= static_cast<std::uint64_t>(got);
  // A read that keeps failing, a full buffer that libmad could not consume, and end of file
  // all end the input; the guard lets libmad decode the last frame.
  if (got <= 0) {
    job.endOfInput = true;
    // The buffer was allocated MAD_BUFFER_GUARD bytes larger, so the guard fits even after a full
    // read.
    std::memset(job.inputBuffer + job.inputLength, 0, MAD_BUFFER_GUARD);
    job.inputLength += MAD_BUFFER_GUARD;
  } else {
    job.inputLength += static_cast<std::uint32_t>(got);
  }
  // Hands libmad the whole buffer again, tail and new bytes, from its start.
  mad_stream_buffer(stream, job.inputBuffer, job.inputLength);
  return MAD_FLOW_CONTINUE;
}

enum mad_flow DecodeHeaderCallback(void*, struct mad_header const*) { return MAD_FLOW_CONTINUE; }

enum mad_flow DecodeFilterCallback(void*, struct mad_stream const*, struct mad_frame*) { return MAD_FLOW_CONTINUE; }

enum mad_flow DecodeOutputCallback(void* data, struct mad_header const* header, struct mad_pcm* pcm) {
  DecodeJob& job = *static_cast<DecodeJob*>(data);
  // Dual channel keeps only the first channel; stereo and joint stereo convert both.
  const bool both = pcm->channels >= 2 && header->mode != MAD_MODE_DUAL_CHANNEL;
  job.channelsIn = both ? 2 : 1;
  TheFrameScratch.count = ConvertPcm(TheFrameScratch.bytes, sizeof TheFrameScratch.bytes, pcm->length,
                                     pcm->samples[0], both ? pcm->samples[1] : nullptr, job.mode);
  return MAD_FLOW_CONTINUE;
}

enum mad_flow DecodeErrorCallback(void*, struct mad_stream*, struct mad_frame*) { return MAD_FLOW_CONTINUE; }

namespace {
// Repeatable: the descriptor is set to -1 after closing.
void CloseJobFile(DecodeJob& job) {
  if (job.file >= 0) ::close(job.file);
  job.file = -1;
}
}  // namespace

FrameDecoder::~FrameDecoder() { Finish(); }

void FrameDecoder::Init(void* data, InputFn input, HeaderFn header, FilterFn filter, OutputFn output,
                        ErrorFn error) {
  // A decoder initialised earlier is finished first, with its sync block.
  Finish();
  mad_decoder_init(&m_decoder, data, input, header, filter, output, error, nullptr);
  m_initialised = true;
}

void FrameDecoder::FreeSync() {
  if (m_sync != nullptr) {
    mad_synth_finish(&m_sync->synth);
    mad_frame_finish(&m_sync->frame);
    mad_stream_finish(&m_sync->stream);
    std::free(m_sync);
    m_sync = nullptr;
  }
}

int FrameDecoder::Start() {
  if (!m_initialised || m_decoder.input_func == nullptr) return 0;
  FreeSync();
  // Errors go to the installed callback, or to DefaultError with the bad-frame flag as its data.
  if (m_decoder.error_func != nullptr) {
    m_errorFunc = m_decoder.error_func;
    m_errorData = m_decoder.cb_data;
  } else {
    m_errorFunc = DefaultError;
    m_errorData = &m_badLastFrame;
  }
  m_badLastFrame = 0;
  // Allocated with malloc to match the free in FreeSync; on failure m_sync stays null, so Step
  // returns break.
  m_sync = static_cast<Sync*>(std::malloc(sizeof(Sync)));
  if (m_sync == nullptr) return -1;
  mad_stream_init(&m_sync->stream);
  mad_frame_init(&m_sync->frame);
  mad_synth_init(&m_sync->synth);
  mad_stream_options(&m_sync->stream, m_decoder.options);
  return 1;
}

int FrameDecoder::Step() {
  if (m_sync == nullptr) return kStepBreak;
  m_decoder.mode = MAD_DECODER_MODE_SYNC;
  mad_stream& stream = m_sync->stream;
  mad_frame& frame = m_sync->frame;
  void* data = m_decoder.cb_data;

  if (mad_header_decode(&frame.header, &stream) == -1) {
    // An unrecoverable error, such as the buffer running out, asks the caller for more input
    // instead of calling the error callback.
    if (!MAD_RECOVERABLE(stream.error)) return kStepNeedInput;
    switch (m_errorFunc(m_errorData, &stream, &frame)) {
      case MAD_FLOW_STOP: return kStepStop;
      case MAD_FLOW_BREAK: return kStepBreak;
      // Continue and ignore after a bad header both count as handled without samples.
      default: return kStepHandled;
    }
  }
  if (m_decoder.header_func != nullptr) {
    switch (m_decoder.header_func(data, &frame.header)) {
      case MAD_FLOW_STOP: return kStepStop;
      case MAD_FLOW_BREAK: return kStepBreak;
      case MAD_FLOW_IGNORE: return kStepHandled;
      default: break;
    }
  }
  if (mad_frame_decode(&frame, &stream) == -1) {
    if (!MAD_RECOVERABLE(stream.error)) return kStepNeedInput;
    switch (m_errorFunc(m_errorData, &stream, &frame)) {
      case MAD_FLOW_STOP: return kStepStop;
      case MAD_FLOW_BREAK: return kStepBreak;
      // Ignore falls through, so the frame is still filtered, synthesised and output, muted or
      // not; continue skips it.
      case MAD_FLOW_IGNORE: break;
      default: return kStepHandled;
    }
  } else {
    // A good frame clears the flag, so the next bad CRC is ignored once rather than muted.
    m_badLastFrame = 0;
  }
  if (m_decoder.filter_func != nullptr) {
    switch (m_decoder.filter_func(data, &stream, &frame)) {
      case MAD_FLOW_STOP: return kStepStop;
      case MAD_FLOW_BREAK: return kStepBreak;
      case MAD_FLOW_IGNORE: return kStepHandled;
      default: break;
    }
  }
  // Fills synth.pcm, which the output callback converts.
  mad_synth_frame(&m_sync->synth, &frame);
  if (m_decoder.output_func != nullptr) {
    switch (m_decoder.output_func(data, &frame.header, &m_sync->synth.pcm)) {
      case MAD_FLOW_STOP: return kStepStop;
      case MAD_FLOW_BREAK: return kStepBreak;
      default: break;
    }
  }
  return kStepHandled;
}

int FrameDecoder::Refill() {
  if (m_sync == nullptr || m_decoder.input_func == nullptr) return kStepBreak;
  switch (m_decoder.input_func(m_decoder.cb_data, &m_sync->stream)) {
    case MAD_FLOW_CONTINUE:
    case MAD_FLOW_IGNORE: return kStepHandled;
    case MAD_FLOW_STOP: return kStepStop;
    case MAD_FLOW_BREAK: return kStepBreak;
    default: return kStepNeedInput;
  }
}

void FrameDecoder::Finish() {
  FreeSync();
  if (m_initialised) {
    mad_decoder_finish(&m_decoder);
    m_initialised = false;
  }
}

const mad_header& FrameDecoder::Header() const {
  // A static zeroed header lets NextFrame report zeros before any frame is decoded.
  static const mad_header kNone{};
  return m_sync != nullptr ? m_sync->frame.header : kNone;
}

mad_stream* FrameDecoder::Stream() { return m_sync != nullptr ? &m_sync->stream : nullptr; }

int StartDecodeJob(const std::string& path, std::string* why) {
  // The worker holds the job while it decodes; starting now would pull its file and buffer away.
  if (g_jobHeld.load()) {
    if (why) *why = "a decode is still running";
    return 0;
  }
  // Ending both jobs leaves only this MP3 job active; EndDecodeJob also frees the input buffer, so
  // it is allocated anew below.
  EndAvDecodeJob();
  EndDecodeJob();

  DecodeJob& job = TheDecodeJob;
  job.path = path;
  job.file = -1;
  job.fileBytesLeft = 0;
  job.inputLength = 0;
  job.endOfInput = false;
  job.mode = kDitherMode;
  job.channelsIn = 0;

  InputFile input;
  if (!input.Open(path)) {
    if (why) *why = input.Why();
    return 0;
  }
  // Only the audio is read: libmad knows no tags, and their bytes can read as frame headers (text
  // in UTF-16 begins with FF FE) whose frames would swallow the song's first ones or add noise.
  const MpegAudioSpan audio = LocateMpegAudio(DescriptorReader(input.Fd()), input.Size());
  // Only the span is read: with a start of 1,000 and an end of 5,001,000, reading begins at byte
  // 1,000 and stops after 5,000,000 bytes.
  job.fileBytesLeft = audio.end - audio.start;
  // The job now owns the descriptor; CloseJobFile closes it.
  job.file = input.Release();
  if (audio.start != 0 && ::lseek(job.file, static_cast<off_t>(audio.start), SEEK_SET) != static_cast<off_t>(audio.start)) {
    if (why) *why = std::string("cannot step over the tags in front of the audio: ") + std::strerror(errno);
    CloseJobFile(job);
    return 0;
  }
  if (job.inputBuffer == nullptr) {
    // Room behind the data for the guard bytes, even when a read fills the whole buffer.
    job.inputBuffer = new (std::nothrow) unsigned char[kInputBufferBytes + MAD_BUFFER_GUARD];
    if (job.inputBuffer == nullptr) {
      if (why) *why = "out of memory";
      CloseJobFile(job);
      return 0;
    }
  }
  // Every callback receives the job as its data.
  g_decoder.Init(&job, DecodeInputCallback, DecodeHeaderCallback, DecodeFilterCallback, DecodeOutputCallback,
                 DecodeErrorCallback);
  g_decoder.Start();
  return 1;
}

int NextFrame(unsigned char* frameArea, std::size_t areaBytes, FrameFacts& facts) {
  // Cleared first, so a step that reached no output leaves a count of 0.
  TheFrameScratch.count = 0;
  int result = kStepBreak;
  if (g_decoder.Started()) result = g_decoder.Step();

  // The header persists from the last decoded frame, so facts are filled whatever the step
  // returned.
  const mad_header& h = g_decoder.Header();
  facts.layer = RawEnum(h.layer);
  facts.mode = RawEnum(h.mode);
  facts.sampleRate = static_cast<int>(h.samplerate);
  facts.bitRate = static_cast<int>(h.bitrate);

  if (result == kStepHandled) {
    std::size_t n = TheFrameScratch.count;
    // Handled without samples (a skipped frame or bad header) is reported as needing another step.
    if (n == 0) return kStepNeedInput;
    if (n > areaBytes) n = areaBytes;
    std::memcpy(frameArea, TheFrameScratch.bytes, n);
    return static_cast<int>(n);
  }
  // A refill that read input returns -2 so the caller steps again; a stop (after the guard bytes)
  // or a break becomes -1, the end of decoding.
  if (result == kStepNeedInput) return g_decoder.Refill() == kStepHandled ? kStepNeedInput : kStepBreak;
  return result;
}

void EndDecodeJob() {
  DecodeJob& job = TheDecodeJob;
  // The decoder's stream points into the input buffer, so it is finished before the buffer is
  // freed.
  g_decoder.Finish();
  delete[] job.inputBuffer;
  job.inputBuffer = nullptr;
  CloseJobFile(job);
  job.inputLength = 0;
}

void HoldDecodeJob(bool held) { g_jobHeld.store(held); }

bool DecodeJobHeld() { return g_jobHeld.load(); }

}  // namespace vexalo
