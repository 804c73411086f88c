#pragma once

namespace lumora {

class Scene;

// The five themed machines, each from its file in assets/machines/.
void buildBellNZurudud(Scene& scene);
void buildVuruv(Scene& scene);
void buildWater(Scene& scene);
void buildZombie(Scene& scene);
void buildMonkey(Scene& scene);

}  // namespace lumora
