// FFmpeg's libraries, loaded when a song of another format than MP3 is first opened rather than at
// the program's start: linked in, they and the hundred and more libraries they need made every
// start of either program, and every vexalo-sync command, some 40 ms slower. The functions the
// decoder calls are looked up by name in the versions the program was built against.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <string>

namespace vexalo {

#define VEXALO_AV_FUNCTIONS(X)                                                                                     \
  X(av_log_set_callback) X(av_strerror) X(avcodec_get_name) X(swr_free) X(av_frame_free) X(av_packet_free)          \
  X(avcodec_free_context) X(avformat_close_input) X(av_freep) X(avio_context_free) X(av_sample_fmt_is_planar)      \
  X(av_get_packed_sample_fmt) X(swr_get_out_samples) X(swr_convert) X(avcodec_receive_frame) X(av_frame_unref)     \
  X(av_rescale_q) X(av_read_frame) X(av_packet_unref) X(avcodec_send_packet) X(av_packet_get_side_data)            \
  X(av_find_input_format) X(av_malloc) X(av_free) X(avio_alloc_context) X(avformat_alloc_context)                  \
  X(avformat_open_input) X(av_stream_get_side_data) X(avcodec_find_decoder) X(avcodec_alloc_context3)              \
  X(av_packet_alloc) X(av_frame_alloc) X(avcodec_parameters_to_context) X(avcodec_open2)                           \
  X(av_channel_layout_default) X(swr_alloc_set_opts2) X(av_opt_set_int) X(swr_init) X(av_get_bits_per_sample)

struct AvLibrary {
#define VEXALO_AV_POINTER(name) decltype(&::name) name = nullptr;
  VEXALO_AV_FUNCTIONS(VEXALO_AV_POINTER)
#undef VEXALO_AV_POINTER
};

// The libraries, loaded on the first call (once for the process; thread-safe). Nothing, with `why`
// ("libavcodec.so.59: cannot open shared object file ..."), when they cannot be loaded.
const AvLibrary* LoadAvLibrary(std::string& why);

}  // namespace vexalo
