#pragma once

namespace lumora {

class Autoplay;

// The account panel and both monthly boards, wherever they are shown.
void addOnlineScreens(Autoplay& bot);

}  // namespace lumora
