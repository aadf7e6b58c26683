#include <emscripten.h>

#include "platform/device/device.h"

namespace ts::device {

// The browser knows whether it is online; it has no interfaces to look at.
bool machineHasNetwork() {
    return EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0;
}

}  // namespace ts::device
