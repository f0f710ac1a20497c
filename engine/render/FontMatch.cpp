// Font lookup on the desktop: fontconfig knows the installed fonts.
#include "engine/render/FontMatchInternal.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

namespace bt::render_internal {

// Fontconfig ranks the installed fonts by closeness to the pattern, and the first one passing the
// checks below wins. Ranking is only a preference, so characters and family are tested again here.
// file and index are written only on success.
bool MatchFont(const std::vector<uint32_t>& need, const std::string& family, std::string& file, int& index) {
  static bool inited = FcInit();
  if (!inited) return false;
  FcPattern* pat = FcPatternCreate();
  if (!family.empty()) FcPatternAddString(pat, FC_FAMILY, (const FcChar8*)family.c_str());
  FcCharSet* cs = FcCharSetCreate();
  for (uint32_t c : need) FcCharSetAddChar(cs, c);
  if (!need.empty()) FcPatternAddCharSet(pat, FC_CHARSET, cs);
  FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res;
  // FcFalse keeps fonts that add no new characters to those ranked before them; trimming could
  // drop the very family asked for.
  FcFontSet* set = FcFontSort(nullptr, pat, FcFalse, nullptr, &res);
  bool found = false;
  if (set) {
    for (int i = 0; i < set->nfont && !found; ++i) {
      FcPattern* f = set->fonts[i];
      FcCharSet* fcs = nullptr;
      if (!need.empty()) {
        if (FcPatternGetCharSet(f, FC_CHARSET, 0, &fcs) != FcResultMatch) continue;
        bool all = true;
        for (uint32_t c : need) all = all && FcCharSetHasChar(fcs, c);
        if (!all) continue;
      }
      if (!family.empty()) {
        FcChar8* fam = nullptr;
        if (FcPatternGetString(f, FC_FAMILY, 0, &fam) != FcResultMatch) continue;
        if (strcasecmp((const char*)fam, family.c_str()) != 0) continue;
      }
      FcChar8* path = nullptr;
      if (FcPatternGetString(f, FC_FILE, 0, &path) != FcResultMatch) continue;
      // Stays 0, the first face in the file, if the pattern carries no index.
      int idx = 0;
      FcPatternGetInteger(f, FC_INDEX, 0, &idx);
      // The path belongs to the font set, so it is copied before the set is destroyed.
      file = (const char*)path;
      index = idx;
      found = true;
    }
    FcFontSetDestroy(set);
  }
  FcCharSetDestroy(cs);
  FcPatternDestroy(pat);
  return found;
}

}  // namespace bt::render_internal
