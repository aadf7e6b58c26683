#include "remote/firebase_manager.h"

namespace ts {

Handle<FirebaseManager> FirebaseManager::Instance;
bool FirebaseManager::isInitialized = false;
bool FirebaseManager::isVariablesFetched = false;

void FirebaseManager::start() {
    if (!Instance) {
        Instance = this;
        gameObject().dontDestroyOnLoad();
    } else if (Instance.get() != this) {
        engine().destroy(gameObject());
    }
    isInitialized = false;
    isVariablesFetched = false;
}

}  // namespace ts
