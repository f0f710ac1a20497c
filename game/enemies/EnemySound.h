#pragma once
// One-shot sounds of enemies, critters and bosses, through the game
// manager's sound maker; silent in a scene without one.
#include <memory>

#include "engine/core/Math.h"

namespace bt {

class AudioClip;
class Component;

// Pitches in percent (100 = normal), range is the audible distance.
void EnemySound(const Component& from, const std::shared_ptr<AudioClip>& clip, Vector3 at, float minPitch, float maxPitch, float volume,
                float range);

}  // namespace bt
