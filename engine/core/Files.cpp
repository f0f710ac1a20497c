/*
 * Opens a path, checks the open descriptor with fstat and reads it to its end into the caller's
 * string. The checks run on the descriptor and not on the path, so the thing tested is the thing
 * read. After a successful open, failures leave through one lambda that closes the descriptor,
 * empties the output and fills in the reason.
 */
#include "engine/core/Files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/core/Log.h"

namespace bt::Files {

ReadStatus ReadRegular(const std::string& path, std::string& out, size_t maxBytes, std::string* why) {
  out.clear();
  // Non-blocking open: opening a FIFO for reading otherwise waits for a writer.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    // Kept at once, because strerror or the string assignment may change errno before it is
    // compared.
    int err = errno;
    if (why) *why = std::strerror(err);
    // ENOTDIR counts as missing too: for "a/b" where "a" is a plain file, nothing can exist at
    // that path.
    return err == ENOENT || err == ENOTDIR ? ReadStatus::Missing : ReadStatus::Unreadable;
  }
  auto refuse = [&](std::string what) {
    ::close(fd);
    out.clear();
    if (why) *why = std::move(what);
    return ReadStatus::Unreadable;
  };
  struct stat st;
  if (::fstat(fd, &st) != 0) return refuse(std::strerror(errno));
  if (S_ISDIR(st.st_mode)) return refuse("a folder, not a file");
  if (!S_ISREG(st.st_mode)) return refuse("not a regular file (a device, a FIFO or a socket)");
  auto tooLarge = [&] { return Cat("larger than the limit of ", maxBytes, " bytes"); };
  if ((unsigned long long)st.st_size > maxBytes) return refuse(tooLarge());
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out.reserve((size_t)st.st_size);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      // The file may be growing while it is read.
      if (out.size() + (size_t)n > maxBytes) return refuse(tooLarge());
      out.append(buf, (size_t)n);
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      return refuse(std::strerror(errno));
    }
  }
  ::close(fd);
  return ReadStatus::Ok;
}

}  // namespace bt::Files
