/*
 * Returns every number, the piece buffer and the header to their defaults.
 */
#include "update/UpdateContext.h"

void UpdateContext::Clear() {
    piece.fill(0);
    newVersion = 0;
    imageSize = 0;
    startAddress = 0;
    progressCount = 0;
    recordOffset = 0;
    header = FirmwareHeader{};
}
