#pragma once
// Reading a whole file that came from outside (a scene, the settings store,
// a save record, a replay), bounded: only regular files are read, never a
// FIFO, a device or a folder (which would block forever or never end), and
// never more than a size limit.
#include <cstddef>
#include <string>

namespace bt::Files {

enum class ReadStatus {
  Ok,
  Missing,     // nothing there
  Unreadable,  // there but not readable: permissions, an I/O error, not a
               // regular file, larger than the limit
};

constexpr size_t kDefaultMaxBytes = size_t(256) << 20;

// Reads the whole file into `out` (empty unless Ok); `why` says what is wrong.
ReadStatus ReadRegular(const std::string& path, std::string& out, size_t maxBytes = kDefaultMaxBytes,
                       std::string* why = nullptr);

}  // namespace bt::Files
