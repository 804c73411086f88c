#pragma once

namespace lumora {

class Scene;
class SceneObject;
struct MachineParts;

// The zombie bonus on three small reels, paying by symbols: "ZombieBonus"
// goes back to the zombie machine; "ZombieBonus2", opened from the Bell N
// Zurudud bonus wheel, back there with its neon chase.
void buildZombieBonus(Scene& scene);
void buildZombieBonus2(Scene& scene);

inline constexpr int kZombieBonusIndex = 9;
inline constexpr const char* kZombieBonusName = "ZombieBonus";
inline constexpr int kZombieBonus2Index = 10;
inline constexpr const char* kZombieBonus2Name = "ZombieBonus2";

// The Bell N Zurudud wheel panel's button into "ZombieBonus2", when built.
void addZombieBonus2Button(Scene& scene, SceneObject& wheelPanel);

}  // namespace lumora
