#pragma once
// JSON from outside the game (the save record, the settings store), read
// strictly, and values quoted safely in messages.
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace bt {

// Parses `text`, refusing what a plain parse lets through: nesting deeper
// than 512 levels (found by a linear scan before parsing, since copying or
// quoting such a value recurses once per level and runs out of stack) and a
// member given twice in one object (a plain parse keeps one of them
// silently). Objects keep their members by name, so a text with very many
// members parses in n log n. On failure `error` names the line and column or
// the member path ("at saveA: \"coins\" is given twice") and `out` is null.
bool ParseJsonStrict(std::string_view text, nlohmann::json& out, std::string* error);

// A short quote of a value for a message: compact JSON, at most `maxChars`
// characters ("..." where cut), lists and objects below the third level shown
// as [...] and {...}, control characters escaped. Never walks more of the
// value than it prints.
std::string QuoteJson(const nlohmann::json& value, size_t maxChars = 40);
std::string QuoteJson(const nlohmann::ordered_json& value, size_t maxChars = 40);

}  // namespace bt
