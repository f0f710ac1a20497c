#pragma once
// Finds a font file: the best face whose characters hold every codepoint in
// `need`, optionally of a family (case-insensitive). False when none has
// them. The desktop asks fontconfig; the browser build looks through the
// fonts packed with the page.
#include <cstdint>
#include <string>
#include <vector>

namespace bt::render_internal {

bool MatchFont(const std::vector<uint32_t>& need, const std::string& family, std::string& file, int& index);

}  // namespace bt::render_internal
