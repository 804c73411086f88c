#pragma once

#include "engine/math.h"

namespace lumora {

class SceneObject;
class BackendController;

// The account corner of the lobby and its login panel, built under parent
// (a full-canvas rectangle): the player's name, the guest picture, "Account"
// (opens the panel without signing out) and "Leaderboard". The panel ("LoginPanel", hidden at
// first) has the e-mail, password and user-name fields, Register,
// Login/Logout, Change name, Send reset code, the reset code with a new
// password and Confirm, Clear credentials, Leaderboard and Close. The
// controller sits on a root object of its own, "BackendController", so
// that the first one can outlive the scene without taking the lobby along.
// corner is the account corner's place in parent.
BackendController& buildLoginPanel(SceneObject& parent, Vec2 corner = {-660, 440});

}  // namespace lumora
