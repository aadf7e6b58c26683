#include "gameplay/game_manager.h"

namespace ts {

Handle<GameManager> GameManager::instance;

void GameManager::start() { instance = this; }

void GameManager::AddDoubleCoins() {}
void GameManager::SkippedLevel() {}
void GameManager::RemoveAdsOnWatchAds() {}

}  // namespace ts
