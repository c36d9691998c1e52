#include "app/screen/media/CReceiving.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "app/screen/StreamSettings.h"
#include "app/screen/media/CMediaEngine.h"
#include "app/screen/media/FrameSkipRule.h"
#include "corvex/EnvironVar.h"
#include "corvex/Log.h"

namespace MorvaneKeldaMain {

namespace {

constexpr long kHwAccelerationOn = 7306582;
constexpr int kMaxHwFailures = 30;
constexpr size_t kPcmBufferBytes = 196608;

// Process-wide, as all engines share the hardware decoder.
std::atomic<int> gHwFailures{0};
std::atomic<int> gHwPixelFormat{AV_PIX_FMT_NONE};

AVPixelFormat GetHwFormat(AVCodecContext*, const AVPixelFormat* formats) {
  for (const AVPixelFormat* p = formats; *p != AV_PIX_FMT_NONE; ++p) {
    _Log(1, L"CReceiving::get_hw_format", __LINE__, L"[hw_accel] AVPixelFormat: %d", int(*p));
    if (*p == gHwPixelFormat.load()) return *p;
  }
  _Log(1, L"CReceiving::get_hw_format", __LINE__, L"[hw_accel] Failed to get HW surface format.");
  return AV_PIX_FMT_NONE;
}

int ReadCallback(void* opaque, uint8_t* buffer, int size) {
  return static_cast<CReceiving*>(opaque)->ReadPacket(buffer, size);
}

FrameSkipRule::PictureType TypeOf(AVPictureType type) {
  switch (type) {
    case AV_PICTURE_TYPE_I:
      return FrameSkipRule::kI;
    case AV_PICTURE_TYPE_P:
      return FrameSkipRule::kP;
    case AV_PICTURE_TYPE_B:
      return FrameSkipRule::kB;
    case AV_PICTURE_TYPE_NONE:
      return FrameSkipRule::kNone;
    default:
      return FrameSkipRule::kOther;
  }
}

int UseAllDecodedFramesSetting() { return int(GetStreamSetting(L"UseAllDecodedFrames", 0)); }

// Everything one open of the stream holds, freed in one place.
struct Decoding {
  AVFormatContext* format = nullptr;
  AVIOContext* io = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVBufferRef* hwDevice = nullptr;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  int videoStream = -1;
  int audioStream = -1;
  ~Decoding() { Close(); }
  void Close() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    if (format) avformat_close_input(&format);
    av_buffer_unref(&hwDevice);
    sws_freeContext(scaler);
    scaler = nullptr;
    swr_free(&resampler);
    videoStream = audioStream = -1;
  }
};

}  // namespace

OpenRetryPolicy::Next OpenRetryPolicy::Opened(bool usable, bool hasSize, bool& recovery) {
  recovery = false;
  if (hasSize) {
    _sizeless = 0;
  } else if (++_sizeless >= 10) {
    recovery = true;
    _sizeless = 0;
  }
  if (usable && hasSize) return Next::kDecode;
  return ++_retries > _maxRetries ? Next::kGiveUp : Next::kRetry;
}

CReceiving::CReceiving(CMediaEngine& engine, ReceivingOptions options)
    : _engine(engine), _options(options), _thread([this] { TsDataTh(); }) {}

CReceiving::~CReceiving() { Stop(); }

void CReceiving::Stop() {
  _stop = true;
  _queue.Wake();
  if (_thread.joinable()) _thread.join();
  _queue.Shutdown();
}

void CReceiving::PreTS_PacketDetection(const uint8_t* data, int length) {
  Push(data, length, false, L"CReceiving::PreTS_PacketDetection");
}

void CReceiving::Video_PacketDetection(const uint8_t* data, int length) {
  Push(data, length, true, L"CReceiving::Video_PacketDetection");
}

void CReceiving::QueueVideoPacket(const uint8_t* data, int length) {
  Push(data, length, std::nullopt, L"CReceiving::QueueVideoPacket");
}

void CReceiving::Push(const uint8_t* data, int length, std::optional<bool> raw, const wchar_t* method) {
  if (!data || length <= 0) {
    _Log(1, method, __LINE__, L"error: _pMediaEngine: %p, pBuffer: %d, nSize: %d", &_engine, data ? 1 : 0,
         length);
    return;
  }
  if (raw) _rawVideo = *raw;
  _queue.Push(data, size_t(length));
}

void CReceiving::WaitForRoom(std::chrono::milliseconds timeout) {
  _queue.WaitFor(
      [this](size_t length) { return length < _queue.MaxLength() / 2 || _stop.load() || _ended.load(); },
      timeout);
}

void CReceiving::EndOfInput() {
  _inputEnded = true;
  _queue.Wake();
}

bool CReceiving::WaitEnded(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(_endLock);
  return _endChanged.wait_for(lock, timeout, [this] { return _ended.load(); });
}

void CReceiving::DecodedSize(int& width, int& height) {
  std::lock_guard<std::mutex> lock(_sizeLock);
  width = _width;
  height = _height;
}

int CReceiving::ReadPacket(uint8_t* buffer, int size) {
  size_t written = 0;
  const size_t room = size_t(size);
  while (!_stop.load()) {
    if (_leftoverAt < _leftover.size()) {
      // An entry larger than FFmpeg's buffer goes in pieces.
      const size_t n = std::min(room - written, _leftover.size() - _leftoverAt);
      std::memcpy(buffer + written, _leftover.data() + _leftoverAt, n);
      _leftoverAt += n;
      written += n;
      if (written == room) break;
      continue;
    }
    const long front = _queue.FrontSize();
    if (front < 0) {
      if (written > 0) break;
      if (_inputEnded.load()) return AVERROR_EOF;
      _queue.WaitFor([this](size_t length) { return length > 0 || _stop.load() || _inputEnded.load(); },
                     std::chrono::milliseconds(100));
      continue;
    }
    if (written > 0 && size_t(front) > room - written) break;
    PacketQueue::Entry entry;
    const int before = _queue.Pop(entry);
    if (before <= 0) continue;
    if (!_rawVideo.load() && size_t(before) > _queue.MaxLength()) {
      _Log(1, L"CReceiving::ffmpeg_read_cb", __LINE__, L"qcount: %d, clear buffer", before);
      _queue.Clear();
    }
    const size_t n = std::min(room - written, entry.data.size());
    std::memcpy(buffer + written, entry.data.data(), n);
    written += n;
    if (n < entry.data.size()) {
      _leftover.assign(entry.data.begin() + long(n), entry.data.end());
      _leftoverAt = 0;
      break;
    }
  }
  if (written == 0) return AVERROR_EOF;
  return int(written);
}

bool CReceiving::WaitForStart() {
  static constexpr wchar_t kMethod[] = L"CReceiving::TsDataTh";
  const auto firstSeen = std::chrono::steady_clock::now();
  bool anySeen = false;
  auto seenSince = firstSeen;
  int waits = 0;
  while (!_stop.load()) {
    const size_t length = _queue.Length();
    if (_inputEnded.load() && length > 0) return true;
    if (!_rawVideo.load()) {
      if (length > 1) {
        _Log(1, kMethod, __LINE__, L"qcount: %d, ts queue filled", int(length));
        return true;
      }
    } else {
      if (!anySeen && length > 0) {
        anySeen = true;
        seenSince = std::chrono::steady_clock::now();
      }
      // No audio comes with raw video, so its start waits for a batch or a short time.
      if (length >= _options.rawStartEntries ||
          (anySeen && std::chrono::steady_clock::now() - seenSince >= _options.rawStartDelay)) {
        _Log(1, kMethod, __LINE__, L"qcount: %d, raw queue filled", int(length));
        return true;
      }
    }
    if (_inputEnded.load() && length == 0) return false;
    _queue.WaitFor(
        [&](size_t n) {
          return _stop.load() || _inputEnded.load() || n > length ||
                 (anySeen && std::chrono::steady_clock::now() - seenSince >= _options.rawStartDelay);
        },
        std::chrono::milliseconds(10));
    if (++waits % 500 == 0) _Log(1, kMethod, __LINE__, L"error: no ts data in %d ms", 5000);
  }
  return false;
}

void CReceiving::TsDataTh() {
  static constexpr wchar_t kMethod[] = L"CReceiving::TsDataTh";
  _Log(1, kMethod, __LINE__, L"(+)====>");
  struct EndMark {
    CReceiving* self;
    ~EndMark() {
      {
        std::lock_guard<std::mutex> lock(self->_endLock);
        self->_ended = true;
      }
      self->_endChanged.notify_all();
    }
  } endMark{this};

  if (!WaitForStart()) return;
  av_log_set_level(AV_LOG_ERROR);

  const long hwSetting =
      _options.useHwAcceleration >= 0 ? _options.useHwAcceleration : long(EnvironVar::GetUseHWAcceleration());
  AVHWDeviceType hwType = AV_HWDEVICE_TYPE_NONE;
  if (hwSetting == kHwAccelerationOn) {
    hwType = av_hwdevice_find_type_by_name("vaapi");
    if (hwType != AV_HWDEVICE_TYPE_NONE) {
      _Log(1, kMethod, __LINE__, L"[hw_accel] HW Acceleration is available. AVHWDeviceType: %d", int(hwType));
      _hardware = true;
    } else {
      _Log(1, kMethod, __LINE__, L"[hw_accel] HW Acceleration is NOT available.");
    }
  } else {
    _Log(1, kMethod, __LINE__, L"[hw_accel] Using software decoding.");
  }

  const int useAll =
      _options.useAllDecodedFrames >= 0 ? _options.useAllDecodedFrames : UseAllDecodedFramesSetting();
  _Log(1, kMethod, __LINE__, L"dwRegUseAllDecodedFrames: %d", useAll);
  FrameSkipRule skip(useAll);
  OpenRetryPolicy policy(_options.maxRetries);
  Decoding d;
  bool firstOpen = true;

  auto open = [&]() -> bool {
    for (;;) {
      if (_stop.load()) return false;
      d.Close();
      ++_opens;
      // Each open reads through an I/O context of its own, so nothing of the last one's
      // state (its end flag, its buffered bytes) carries over.
      if (d.io) {
        av_freep(&d.io->buffer);
        avio_context_free(&d.io);
      }
      uint8_t* ioBuffer = static_cast<uint8_t*>(av_malloc(kReadBufferBytes));
      if (!ioBuffer) {
        _Log(1, kMethod, __LINE__, L"error: malloc, ret: %p", ioBuffer);
        return false;
      }
      d.io = avio_alloc_context(ioBuffer, int(kReadBufferBytes), 0, this, &ReadCallback, nullptr, nullptr);
      if (!d.io) {
        av_free(ioBuffer);
        _Log(1, kMethod, __LINE__, L"error: avio_alloc_context, ret: %p", d.io);
        return false;
      }
      d.format = avformat_alloc_context();
      d.format->pb = d.io;
      d.format->flags |= AVFMT_FLAG_CUSTOM_IO;
      const bool raw = _rawVideo.load();
      // Each PES of the phone's stream is one whole picture. A parser would hold it until the
      // next picture's first bytes (one PES later) to find where it ends: one picture of delay.
      if (!raw) d.format->flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
      const AVInputFormat* input = av_find_input_format(raw ? "h264" : "mpegts");
      int ret = avformat_open_input(&d.format, nullptr, input, nullptr);
      if (ret < 0) {
        _Log(1, kMethod, __LINE__, L"error: avformat_open_input, ret: %d", ret);
        return false;
      }
      _Log(1, kMethod, __LINE__, L"[timestamp] first rtp data demuxed");
      d.format->max_analyze_duration = firstOpen ? AV_TIME_BASE / 2 : 2 * AV_TIME_BASE;
      firstOpen = false;
      bool usable = avformat_find_stream_info(d.format, nullptr) >= 0;
      if (!usable) _Log(1, kMethod, __LINE__, L"error: avformat_find_stream_info, ret: %d", -1);
      int width = 0, height = 0;
      for (unsigned i = 0; usable && i < d.format->nb_streams; ++i) {
        const AVCodecParameters* par = d.format->streams[i]->codecpar;
        _Log(1, kMethod, __LINE__, L"codec_id: %d, codec_type: %d", int(par->codec_id), int(par->codec_type));
        const bool isVideo = par->codec_type == AVMEDIA_TYPE_VIDEO && d.videoStream < 0;
        const bool isAudio = par->codec_type == AVMEDIA_TYPE_AUDIO && d.audioStream < 0 && !raw;
        if (!isVideo && !isAudio) continue;
        const AVCodec* codec = avcodec_find_decoder(par->codec_id);
        if (!codec) {
          _Log(1, kMethod, __LINE__, L"error: avcodec_find_decoder, codec_id: %d, ret: %p",
               int(par->codec_id), codec);
          return false;
        }
        AVCodecContext* c = avcodec_alloc_context3(codec);
        if (!c || avcodec_parameters_to_context(c, par) < 0) {
          avcodec_free_context(&c);
          return false;
        }
        if (isVideo) {
          c->flags |= AV_CODEC_FLAG_LOW_DELAY;
          c->thread_type = FF_THREAD_SLICE;
          c->thread_count = 0;
          if (_hardware.load()) {
            gHwPixelFormat = AV_PIX_FMT_NONE;
            for (int k = 0;; ++k) {
              const AVCodecHWConfig* config = avcodec_get_hw_config(codec, k);
              if (!config) break;
              if ((config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX) &&
                  config->device_type == hwType) {
                gHwPixelFormat = config->pix_fmt;
                break;
              }
            }
            if (gHwPixelFormat.load() != AV_PIX_FMT_NONE &&
                av_hwdevice_ctx_create(&d.hwDevice, hwType, nullptr, nullptr, 0) == 0) {
              c->get_format = &GetHwFormat;
              c->hw_device_ctx = av_buffer_ref(d.hwDevice);
              _Log(1, kMethod, __LINE__, L"[hw_accel] hw_decoder_init -> OK");
            } else {
              // No device here: the picture comes from the software decoder instead.
              _Log(1, kMethod, __LINE__, L"[hw_accel] Failed to create specified HW device.");
              _hardware = false;
            }
          }
        }
        if ((ret = avcodec_open2(c, codec, nullptr)) < 0) {
          _Log(1, kMethod, __LINE__,
               isVideo ? L"error: video, avcodec_open2, ret: %d" : L"error: audio, avcodec_open2, ret: %d",
               ret);
          avcodec_free_context(&c);
          return false;
        }
        if (isVideo) {
          d.video = c;
          d.videoStream = int(i);
          width = c->width;
          height = c->height;
        } else {
          d.audio = c;
          d.audioStream = int(i);
          _Log(1, kMethod, __LINE__, L"audio => sample_fmt: %d, sample_rate: %d, channels: %d",
               int(c->sample_fmt), c->sample_rate, c->ch_layout.nb_channels);
        }
      }
      const bool hasSize = width > 0 && height > 0;
      if (usable && d.video && !hasSize) {
        _Log(1, kMethod, __LINE__, L"Found video rendering error Width = %d, Height = %d", width, height);
      }
      if (hasSize) {
        std::lock_guard<std::mutex> lock(_sizeLock);
        _width = width;
        _height = height;
      }
      usable = usable && d.video && (raw || d.audio);
      if (!usable && !raw && d.video) {
        _Log(1, kMethod, __LINE__, L"error: videoCodecContext: %p, audioCodecContext: %p", d.video, d.audio);
      }
      bool recovery = false;
      const OpenRetryPolicy::Next next = policy.Opened(usable, hasSize, recovery);
      if (recovery) {
        _Log(1, kMethod, __LINE__, L"Found video rendering error %d times", 10);
        _engine.RTSPErrorRecoverThread();
      }
      if (next == OpenRetryPolicy::Next::kDecode) return true;
      _Log(1, kMethod, __LINE__, L"info: analyze_retry: %d", policy.Retries());
      if (next == OpenRetryPolicy::Next::kGiveUp) {
        _Log(1, kMethod, __LINE__, L"error: analyze_retry: %d, cannot decode process", policy.Retries());
        return false;
      }
      std::unique_lock<std::mutex> lock(_endLock);
      _endChanged.wait_for(lock, _options.retryDelay, [this] { return _stop.load(); });
    }
  };

  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  AVFrame* transfer = av_frame_alloc();
  std::vector<uint8_t> pcm(kPcmBufferBytes);
  uint64_t frameNumber = 0;
  int scaledFormat = AV_PIX_FMT_NONE, scaledWidth = 0, scaledHeight = 0;

  // A decoded picture, packed I420, to the display.
  auto deliver = [&](AVFrame* picture) {
    AVFrame* source = picture;
    if (picture->format == gHwPixelFormat.load() && picture->hw_frames_ctx) {
      av_frame_unref(transfer);
      if (av_hwframe_transfer_data(transfer, picture, 0) < 0) {
        _Log(1, kMethod, __LINE__, L"[hw_accel] Error transferring the data to system memory");
        return;
      }
      transfer->pts = picture->pts;
      source = transfer;
    }
    const int w = source->width, h = source->height;
    if (w <= 0 || h <= 0) {
      _Log(1, kMethod, __LINE__, L"error: y_buff_size: %d, fwidth: %d, fheight: %d", w * h, w, h);
      return;
    }
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<uint8_t> packed(size_t(w) * h + 2 * size_t(cw) * ch);
    uint8_t* planes[3] = {packed.data(), packed.data() + size_t(w) * h,
                          packed.data() + size_t(w) * h + size_t(cw) * ch};
    const int widths[3] = {w, cw, cw};
    const int heights[3] = {h, ch, ch};
    if (source->format == AV_PIX_FMT_YUV420P || source->format == AV_PIX_FMT_YUVJ420P) {
      for (int p = 0; p < 3; ++p)
        for (int row = 0; row < heights[p]; ++row)
          std::memcpy(planes[p] + size_t(row) * widths[p],
                      source->data[p] + size_t(row) * source->linesize[p], size_t(widths[p]));
    } else if (source->format == AV_PIX_FMT_NV12) {
      for (int row = 0; row < h; ++row)
        std::memcpy(planes[0] + size_t(row) * w, source->data[0] + size_t(row) * source->linesize[0],
                    size_t(w));
      // The interleaved chroma plane: even bytes U, odd bytes V.
      for (int row = 0; row < ch; ++row) {
        const uint8_t* uv = source->data[1] + size_t(row) * source->linesize[1];
        for (int x = 0; x < cw; ++x) {
          planes[1][size_t(row) * cw + x] = uv[2 * x];
          planes[2][size_t(row) * cw + x] = uv[2 * x + 1];
        }
      }
    } else {
      if (!d.scaler || scaledFormat != source->format || scaledWidth != w || scaledHeight != h) {
        sws_freeContext(d.scaler);
        d.scaler = sws_getContext(w, h, AVPixelFormat(source->format), w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                  nullptr, nullptr, nullptr);
        scaledFormat = source->format;
        scaledWidth = w;
        scaledHeight = h;
      }
      if (!d.scaler) return;
      int strides[3] = {w, cw, cw};
      sws_scale(d.scaler, source->data, source->linesize, 0, h, planes, strides);
    }
    _engine.Video().Offer(std::move(packed), w, h, picture->pts, frameNumber - 1);
  };

  auto decodeVideo = [&](AVPacket* p) {
    const int sent = avcodec_send_packet(d.video, p);
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) {
      if (_hardware.load()) {
        const int failures = ++gHwFailures;
        _Log(1, kMethod, __LINE__, L"[hw_accel] avcodec_send_packet failed! ret: %d, tryCount: %d", sent,
             failures);
        if (failures > kMaxHwFailures) {
          _Log(1, kMethod, __LINE__, L"[hw_accel] too many fails. >> DecodeThread_analyze");
          _hardware = false;
          return false;  // open again, in software
        }
      }
      skip.NoPicture();  // a refused packet: what follows may stand on what it held
    }
    for (;;) {
      const int got = avcodec_receive_frame(d.video, frame);
      if (got < 0) break;
      ++frameNumber;
      skip.SetRenderFirstFrames(_renderFirstFrames.load());
      const bool corrupt = (frame->flags & AV_FRAME_FLAG_CORRUPT) || frame->decode_error_flags;
      bool show = false;
      if (corrupt) {
        skip.NoPicture();
      } else {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        show = skip.Picture(TypeOf(frame->pict_type), frame->coded_picture_number);
#pragma GCC diagnostic pop
      }
      if (show) {
        deliver(frame);
      } else {
        _Log(1, kMethod, __LINE__, L"is_invalid_frame: %d | got_frame: %d", 1, 1);
      }
      av_frame_unref(frame);
    }
    return true;
  };

  auto decodeAudio = [&](AVPacket* p) {
    if (avcodec_send_packet(d.audio, p) < 0) return;
    while (avcodec_receive_frame(d.audio, frame) >= 0) {
      if (frame->format == AV_SAMPLE_FMT_S16) {
        const size_t bytes = size_t(frame->nb_samples) * size_t(frame->ch_layout.nb_channels) * 2;
        _engine.Audio().Queue().Push(frame->data[0], bytes, frame->pts);
      } else {
        if (!d.resampler) {
          swr_alloc_set_opts2(&d.resampler, &frame->ch_layout, AV_SAMPLE_FMT_S16, frame->sample_rate,
                              &frame->ch_layout, AVSampleFormat(frame->format), frame->sample_rate, 0,
                              nullptr);
          if (!d.resampler || swr_init(d.resampler) < 0) {
            _Log(1, kMethod, __LINE__, L"sample_fmt: %d, not supported", frame->format);
            swr_free(&d.resampler);
            av_frame_unref(frame);
            continue;
          }
        }
        const int channels = frame->ch_layout.nb_channels;
        const int capacity = int(pcm.size()) / (2 * std::max(channels, 1));
        uint8_t* out[1] = {pcm.data()};
        const int samples = swr_convert(d.resampler, out, capacity,
                                        const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (samples < 0) {
          _Log(1, kMethod, __LINE__, L"error: swr_convert, ret: %d, nb_samples: %d", samples,
               frame->nb_samples);
        } else if (samples > 0) {
          _engine.Audio().Queue().Push(pcm.data(), size_t(samples) * size_t(channels) * 2, frame->pts);
        }
      }
      av_frame_unref(frame);
    }
  };

  bool running = packet && frame && transfer && open();
  if (running) {
    _Log(1, kMethod, __LINE__, L"====================================");
    _Log(1, kMethod, __LINE__, L"start av_read_frame");
    _Log(1, kMethod, __LINE__, L"====================================");
  }
  while (running && !_stop.load()) {
    const int ret = av_read_frame(d.format, packet);
    if (ret < 0) {
      if (ret == AVERROR_EOF && (_inputEnded.load() || _stop.load())) {
        // Whatever the decoders still hold comes out now.
        if (d.video) decodeVideo(nullptr);
        if (d.audio) decodeAudio(nullptr);
        break;
      }
      _Log(1, kMethod, __LINE__, L"error: av_read_frame, ret: %d", ret);
      std::unique_lock<std::mutex> lock(_endLock);
      _endChanged.wait_for(lock, std::chrono::milliseconds(1), [this] { return _stop.load(); });
      continue;
    }
    if (packet->stream_index == d.videoStream) {
      if (!decodeVideo(packet)) running = open();
    } else if (packet->stream_index == d.audioStream) {
      decodeAudio(packet);
    }
    av_packet_unref(packet);
  }

  _Log(1, kMethod, __LINE__, L"Entered DecodeThread_cleanup");
  av_packet_free(&packet);
  av_frame_free(&frame);
  av_frame_free(&transfer);
  d.Close();
  if (d.io) {
    avio_flush(d.io);
    av_freep(&d.io->buffer);
    avio_context_free(&d.io);
  }
}

}  // namespace MorvaneKeldaMain
