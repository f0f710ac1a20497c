#pragma once
// The fight interface lives beside the scene modes, which ask it.
#include "game/core/SceneMode.h"
