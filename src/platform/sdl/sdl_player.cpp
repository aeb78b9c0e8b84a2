// Until the module player arrives the real backend reports no card.
#include <algorithm>

#include "platform/platform.h"

namespace platform {

int PlayerInit() { return 0; }
void PlayerLoad(const char*) {}
void PlayerStart(bool) {}
void PlayerStop() {}
void PlayerSetVolume(int) {}
void PlayerGetStatus(uint8_t status[8]) { std::fill(status, status + 8, uint8_t{0}); }

}  // namespace platform
