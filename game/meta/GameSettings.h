#pragma once
// Reading the player's stored options safely: a value of the wrong type or
// out of its range (a hand-edited or damaged store) falls back to the
// default, with one log line per key.
#include <string>

namespace bt::GameSettings {

// The stored int under `key` when it is one within lo..hi; `def` otherwise.
int StoredInt(const std::string& key, int def, int lo, int hi);
// A number given as text ("0.5", "2"); `def` when it is not one.
float ParseFloat(const std::string& text, float def);

}  // namespace bt::GameSettings
