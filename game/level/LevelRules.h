#pragma once
// What every level scene ("level_1".."level_3") must hold, checked by
// --validate and by the tests: eight cages with the level's bear numbers
// (the first holding the level's first bear, the one free before the coin door),
// one coin door, at least 150 coins none of which is buried in the ground or
// a wall, a cage for every key, the speedrun start and the intro trigger.
#include <string>
#include <vector>

namespace bt {

class Scene;

namespace LevelRules {
inline constexpr int kCages = 8;
inline constexpr int kMinCoins = 150;
// The level number of a scene name ("level_2" -> 2), 0 for other scenes.
int LevelNumber(const std::string& sceneName);
// Problems of a built scene (not yet live), each prefixed with `file`.
std::vector<std::string> Check(Scene& scene, int level, const std::string& file);
// Coins of a scene: the objects tagged "Coin" below "Coins".
int CoinCount(Scene& scene);
}  // namespace LevelRules

}  // namespace bt
