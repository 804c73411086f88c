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

// The pick-a-prize games the Monkey machine's bonus panel opens: the piñata
// and the two card bonuses. Their ends load scene 0, which goes on to the
// lobby; the card bonuses' time-outs load Bell N Zurudud and Vuruv.
void buildPinata(Scene& scene);
void buildZizurMini(Scene& scene);
void buildCardBonus(Scene& scene);

inline constexpr int kPinataIndex = 11;
inline constexpr const char* kPinataName = "Pinata";
inline constexpr int kZizurMiniIndex = 12;
inline constexpr const char* kZizurMiniName = "Zizur Mini";
inline constexpr int kCardBonusIndex = 15;
inline constexpr const char* kCardBonusName = "CardBonus";

// The bonus-symbol counter and its three-level panel on a machine: the
// counter rides on the machine's lines object, shown at every stop.
void addBonusSymbolPanel(Scene& scene, const MachineParts& parts, SceneObject& canvas);

}  // namespace lumora
