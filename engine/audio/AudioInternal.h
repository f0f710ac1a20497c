#pragma once
// Shared between the clip decoder and the backend: Vorbis reading from memory.
#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>

namespace bt::audio_detail {

struct MemReader {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
};
ov_callbacks MemoryCallbacks();

}  // namespace bt::audio_detail
