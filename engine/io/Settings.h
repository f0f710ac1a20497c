#pragma once
// The persistent key-value store of settings (int, float and string values),
// one file "settings.json" in the data folder. Each key holds one typed value;
// reading a key as another type gives the default, as if it were missing.
//
// Changes stay in memory until Save() (the app also saves at quit). Saving
// replaces the file atomically and keeps the previous good file as
// "settings.json.bak"; a damaged or truncated file falls back to that backup,
// and with neither the store starts empty with a warning. Damaged files are
// kept as "settings.json.damaged.N" (numbered, never overwritten, the newest
// few kept). A file that exists but cannot be read is never overwritten.
// Files other than regular ones and files over 16 MB count as unreadable.
//
// While a process has the store open it holds an advisory lock on
// "settings.json.lock"; a second process on the same folder reads the same
// values but never writes (InUseElsewhere()). Before each write the file is
// compared with what this process last read or wrote: a file someone else
// replaced meanwhile is kept as "settings.json.other.N" before this process's
// values are written, so neither side's progress is lost.
#include <functional>
#include <string>
#include <string_view>

namespace bt {

class Settings {
 public:
  // Where the last Load() took its values from.
  enum class Source {
    None,     // not loaded from a file (in-memory store, or not loaded yet)
    Fresh,    // no file yet: a first start
    Main,     // settings.json
    Backup,   // settings.json was missing or damaged; settings.json.bak was good
    Empty,    // both were damaged: started empty
    Locked,   // a file is there but cannot be read (permissions, I/O error):
              // running on what could be read, and nothing is written, so the
              // file is never replaced by defaults
  };

  static int GetInt(const std::string& key, int defaultValue = 0);
  static void SetInt(const std::string& key, int value);
  static float GetFloat(const std::string& key, float defaultValue = 0.0f);
  static void SetFloat(const std::string& key, float value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = std::string());
  static void SetString(const std::string& key, const std::string& value);
  static bool HasKey(const std::string& key);
  static void DeleteKey(const std::string& key);
  static void DeleteAll();

  // Writes every value to the file. False (with a warning) if it could not be
  // written; the previous file is then untouched. A no-op for the in-memory
  // store.
  static bool Save();
  // (Re)reads the file, replacing what is in memory. The store loads itself
  // on first use, so calling this is needed only to re-read.
  static Source Load();
  // Uses `path` instead of <data dir>/settings.json; takes effect at the next
  // use (nothing is loaded or saved here).
  static void SetFile(const std::string& path);
  static std::string File();
  static Source LastLoadSource();
  static bool IsDirty();
  // False while the store is Locked, in use by another process or read-only:
  // saves are refused.
  static bool Writable();
  // Another process holds the store's lock: this one reads and never writes.
  static bool InUseElsewhere();
  // A read-only store (the save tool's show and export) reads as the game
  // does, but takes no lock, keeps no copies, removes nothing and never
  // writes. Takes effect at the next use.
  static void SetReadOnly(bool readOnly);
  // A check of the string under `key` at load: a file whose value fails it
  // is handled like a damaged file (kept aside, the backup tried), so a value
  // its owner cannot use at all never replaces a good backup. Wiring: kept
  // by ResetForTests. An empty function removes the check.
  static void SetValueCheck(const std::string& key, std::function<bool(const std::string& value, std::string* why)> check);
  // Reads one string out of a store file without opening it as the store
  // (a kept copy, a file sent by a player); false with the reason.
  static bool ReadFileString(const std::string& file, const std::string& key, std::string& value, std::string* why);
  // Whether a text begins as a store file does.
  static bool LooksLikeStoreFile(std::string_view text);

  // Empties the store and detaches it from any file: Save() writes nothing
  // until SetFile() is called. Tests start from here.
  static void ResetForTests();
};

}  // namespace bt
