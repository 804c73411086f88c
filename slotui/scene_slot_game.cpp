#include "slotui/scene_slot_game.h"
