#pragma once

namespace lumora {

class Scene;

inline constexpr int kBellNZurududIndex = 2;
inline constexpr int kVuruvIndex = 3;
inline constexpr int kWaterIndex = 4;
inline constexpr int kZombieIndex = 6;
inline constexpr int kMonkeyIndex = 7;

// The five themed machines, each from its file in assets/machines/.
void buildBellNZurudud(Scene& scene);
void buildVuruv(Scene& scene);
void buildWater(Scene& scene);
void buildZombie(Scene& scene);
void buildMonkey(Scene& scene);

}  // namespace lumora
