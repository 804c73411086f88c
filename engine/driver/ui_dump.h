#pragma once

#include <string>

namespace lumora {

class Engine;

// What is on screen as JSON: the active scene, the game time and every
// object shown in the hierarchy of the active and persistent scenes with its
// path, tag, components by kind and the states a tester checks (texts as
// shown, interactable, fill amounts, alpha, scale, colours, sounds), and the
// local clock.
std::string uiDumpText(Engine& engine);

// Writes the dump to a file, whole or not at all; false with a reason.
bool saveUiDump(Engine& engine, const std::string& path, std::string& error);

}  // namespace lumora
