#pragma once
#include "app/options.h"

namespace ts {
// Runs the game to its end; returns the process exit code.
int runGame(const Options& options);
}  // namespace ts
