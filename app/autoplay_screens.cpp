#include "app/autoplay.h"

namespace lumora {

void addGameScreens(Autoplay&) {}

}  // namespace lumora
