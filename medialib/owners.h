// Owner types for the media libraries' objects: one deleter template and an
// alias per object kind, so that no early return or exception leaks one.
#pragma once

#include "medialib/ff.h"

#include <memory>

namespace medialib {

template <class T, void (*Free)(T*)> struct TLibDeleter {
  void operator()(T* object) const noexcept {
    if (object)
      Free(object);
  }
};

template <class T, void (*Free)(T*)> using TLibPtr = std::unique_ptr<T, TLibDeleter<T, Free>>;

inline void FreeInputContext(AVFormatContext* c) {
  ff::avformat_close_input(&c);
}
// An output context closes its byte stream (when the muxer writes a file of
// its own) before the context is freed.
inline void FreeOutputContext(AVFormatContext* c) {
  if (c->pb && c->oformat && !(c->oformat->flags & AVFMT_NOFILE))
    ff::avio_closep(&c->pb);
  ff::avformat_free_context(c);
}
// A context that was never opened or was made for its options only.
inline void FreeFormatContext(AVFormatContext* c) {
  ff::avformat_free_context(c);
}
inline void FreeCodecContext(AVCodecContext* c) {
  ff::avcodec_free_context(&c);
}
inline void FreeFrame(AVFrame* f) {
  ff::av_frame_free(&f);
}
inline void FreePacket(AVPacket* p) {
  ff::av_packet_free(&p);
}
inline void FreeScaler(SwsContext* s) {
  ff::sws_freeContext(s);
}
inline void FreeResampler(SwrContext* s) {
  ff::swr_free(&s);
}
inline void FreeFifo(AVFifo* f) {
  ff::av_fifo_freep2(&f);
}
inline void FreeAudioFifo(AVAudioFifo* f) {
  ff::av_audio_fifo_free(f);
}
inline void FreeLibraryMemory(void* p) {
  ff::av_free(p);
}
inline void FreeCodecParameters(AVCodecParameters* p) {
  ff::avcodec_parameters_free(&p);
}
// A byte stream made by the program (avio_alloc_context) owns its buffer,
// which the library may have replaced since.
inline void FreeCustomIo(AVIOContext* c) {
  ff::av_freep(&c->buffer);
  ff::avio_context_free(&c);
}

using TInputContextPtr = TLibPtr<AVFormatContext, &FreeInputContext>;
using TOutputContextPtr = TLibPtr<AVFormatContext, &FreeOutputContext>;
using TFormatContextPtr = TLibPtr<AVFormatContext, &FreeFormatContext>;
using TCodecContextPtr = TLibPtr<AVCodecContext, &FreeCodecContext>;
using TFramePtr = TLibPtr<AVFrame, &FreeFrame>;
using TPacketPtr = TLibPtr<AVPacket, &FreePacket>;
using TScalerPtr = TLibPtr<SwsContext, &FreeScaler>;
using TResamplerPtr = TLibPtr<SwrContext, &FreeResampler>;
using TFifoPtr = TLibPtr<AVFifo, &FreeFifo>;
using TAudioFifoPtr = TLibPtr<AVAudioFifo, &FreeAudioFifo>;
using TLibraryMemoryPtr = TLibPtr<void, &FreeLibraryMemory>;
using TCodecParametersPtr = TLibPtr<AVCodecParameters, &FreeCodecParameters>;
using TCustomIoPtr = TLibPtr<AVIOContext, &FreeCustomIo>;

// An AVDictionary is handed to the library by the address of its pointer, so
// it gets a small owner of its own rather than a unique_ptr.
class TDictionary {
public:
  TDictionary() = default;
  // An empty dictionary never calls the library, so sessions can be made and
  // reset before the libraries are loaded.
  TDictionary(const TDictionary& other) {
    if (other.Dict)
      ff::av_dict_copy(&Dict, other.Dict, 0);
  }
  TDictionary& operator=(const TDictionary& other) {
    if (this != &other) {
      Clear();
      if (other.Dict)
        ff::av_dict_copy(&Dict, other.Dict, 0);
    }
    return *this;
  }
  TDictionary(TDictionary&& other) noexcept : Dict(other.Dict) { other.Dict = nullptr; }
  TDictionary& operator=(TDictionary&& other) noexcept {
    std::swap(Dict, other.Dict);
    return *this;
  }
  ~TDictionary() { Clear(); }

  void Set(const char* key, const char* value) { ff::av_dict_set(&Dict, key, value, 0); }
  const char* Get(const char* key) const {
    const AVDictionaryEntry* e = ff::av_dict_get(Dict, key, nullptr, 0);
    return e ? e->value : nullptr;
  }
  int Count() const { return ff::av_dict_count(Dict); }
  void Clear() {
    if (Dict)
      ff::av_dict_free(&Dict);
  }
  AVDictionary* Get() const { return Dict; }
  AVDictionary** Address() { return &Dict; }

private:
  AVDictionary* Dict = nullptr;
};

} // namespace medialib
