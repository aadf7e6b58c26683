#include <emscripten.h>

#include "platform/device/device.h"
#include "platform/engine/log.h"

namespace ts::device {

// In the browser a link opens in a new tab, with no way back into the game's page.
SystemLinkOpener::SystemLinkOpener(std::string program) : program_(std::move(program)) {
}

SystemLinkOpener::~SystemLinkOpener() = default;

void SystemLinkOpener::reap(bool) {
}

bool SystemLinkOpener::launch(const std::string& url) {
    log::info("Opening a link in a new tab: {}", url);
    EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener,noreferrer"); }, url.c_str());
    return true;
}

}  // namespace ts::device
