/*
 * Instantiates every member of both coin holders, used or not.
 */
#include "lobby/data_manager.h"

#include "lobby/lobby_manager.h"

namespace lumora {

template class CoinHolder<DataManager>;
template class CoinHolder<LobbyManager::DataManager>;

}  // namespace lumora
