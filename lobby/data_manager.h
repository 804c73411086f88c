#pragma once

#include "lobby/coin_holder.h"

namespace lumora {

// The coin holder scenes place for their wiring; LobbyManager::DataManager
// is its twin with an instance of its own.
class DataManager : public CoinHolder<DataManager> {};

}  // namespace lumora
