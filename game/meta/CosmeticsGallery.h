#pragma once
// A wardrobe of display bears: one bear per catalogue entry, wearing that
// item, in rows with its unlock number and name below. The cosmetics sheet
// scene shows the whole catalogue with it.
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/core/Type.h"

namespace bt {

class CosmeticsGallery : public Behaviour {
  BT_COMPONENT(CosmeticsGallery)
 public:
  int columns = 8;
  Vector2 spacing{1.5f, 1.7f};

  void Start() override;
};

}  // namespace bt
