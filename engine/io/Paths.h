#pragma once
// Where the game keeps its files: the user data folder (settings, saves), the
// read-only assets, and the pictures folder for screenshots. Also the small
// file helpers the storage code shares.
#include <string>
#include <string_view>

#include "engine/core/Files.h"

namespace bt::Paths {

// Overrides the data folder (the --data-dir option). An empty path goes back
// to the default.
void SetDataDir(const std::string& path);
// The user data folder with a trailing '/', created on first use (unless
// `create` is false, for whoever only reads):
// --data-dir, else $XDG_DATA_HOME/brambleton/, else ~/.local/share/brambleton/.
std::string DataDir(bool create = true);
// The assets folder with a trailing '/': $BRAMBLETON_ASSETS, else the source
// tree's assets/, else an assets/ folder beside or above the executable.
std::string AssetsDir();
// The desktop's pictures folder ($XDG_PICTURES_DIR, else xdg-user-dir
// PICTURES) with a trailing '/', or empty when there is none; not created.
std::string UserPicturesDir();
// The desktop's pictures folder, created, else the data folder.
std::string PicturesDir();

// A name for a new picture in `dir` (which ends in '/'): `stem`, the local
// date and time and ".png" ("brambleton-20270104-191912.png"), with "-2",
// "-3", ... when that name is taken already.
std::string DatedPictureName(const std::string& dir, const std::string& stem);

// Creates a folder and its parents; true if it exists afterwards.
bool MakeDirs(const std::string& path);
bool Exists(const std::string& path);

// Reads a whole regular file of at most `maxBytes` (see engine/core/Files.h);
// false (and `out` empty) if it cannot be read.
bool ReadFile(const std::string& path, std::string& out, size_t maxBytes = Files::kDefaultMaxBytes);
// The same, telling a file that is not there from one that is there but
// cannot be read (permissions, an I/O error, a folder or a device in its
// place, too large): callers that would replace a missing file must never
// replace an unreadable one.
using ReadStatus = Files::ReadStatus;
ReadStatus ReadFileStatus(const std::string& path, std::string& out, std::string* why = nullptr,
                          size_t maxBytes = Files::kDefaultMaxBytes);
// Replaces `path` with `data` so that a crash at any moment leaves either the
// old file or the new one, never a mix: temp file in the same folder, write,
// fsync, rename over the target, fsync the folder. On failure `error` (if
// given) says why and the old file is untouched.
// With `backupPath`, the file being replaced becomes the backup (replacing
// the old backup) in the same step, so at every moment both names hold a
// complete file.
bool WriteFileAtomic(const std::string& path, std::string_view data, std::string* error = nullptr,
                     const std::string& backupPath = std::string());

// Keeps a file's text for whoever wants to recover it by hand, as
// "<path>.<kind>.N" beside it (kind "damaged": a file that could not be read;
// "other": one another program wrote after this one read it): never over an
// earlier copy, the same text only once, and only the newest five. Returns
// the copy's name, or empty when it could not be written.
std::string KeepCopy(const std::string& path, const std::string& text, const char* kind);
// KeepCopy(path, text, "damaged") with a log line: what the stores do before
// falling back.
void KeepDamagedCopy(const std::string& path, const std::string& text);

}  // namespace bt::Paths
