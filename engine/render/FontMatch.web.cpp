// Font lookup in the browser: there are no system fonts, only the ones packed
// with the page under /fonts/ (a subset of the desktop's default face with
// every character the language files use).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/core/Log.h"
#include "engine/render/FontMatchInternal.h"

namespace bt::render_internal {

namespace {
struct Face {
  std::string file;
  int index = 0;
  std::string family;
  FT_Face face = nullptr;
};

const std::vector<Face>& Faces() {
  static std::vector<Face> faces = [] {
    std::vector<Face> out;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return out;
    std::vector<std::string> files;
    std::error_code ec;
    for (auto& entry : std::filesystem::directory_iterator("/fonts", ec)) {
      std::string ext = entry.path().extension().string();
      if (ext == ".ttf" || ext == ".otf" || ext == ".ttc") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());  // the same order on every load
    for (const std::string& file : files) {
      for (int index = 0, count = 1; index < count; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Face(lib, file.c_str(), index, &face) != 0) break;
        count = (int)face->num_faces;
        out.push_back({file, index, face->family_name ? face->family_name : "", face});
      }
    }
    if (out.empty()) Log::Warn("UI: no fonts packed under /fonts");
    return out;
  }();
  return faces;
}
}  // namespace

bool MatchFont(const std::vector<uint32_t>& need, const std::string& family, std::string& file, int& index) {
  for (const Face& f : Faces()) {
    if (!family.empty() && strcasecmp(f.family.c_str(), family.c_str()) != 0) continue;
    bool all = true;
    for (uint32_t c : need) all = all && FT_Get_Char_Index(f.face, c) != 0;
    if (!all) continue;
    file = f.file;
    index = f.index;
    return true;
  }
  return false;
}

}  // namespace bt::render_internal
