/*
 * Compares an image's version and beta with the gamepad's packed version word. It then turns that
 * age into a refusal unless the run request allows older images or reinstalls.
 */
#include "update/ImageAge.h"

EImageAge JudgeImageAge(const FirmwareHeader& image, uint32_t deviceVersion) {
    const uint32_t version = deviceVersion & 0xFFFF;
    const uint32_t beta = deviceVersion >> 16;
    if (image.version != version) {
        return image.version > version ? EImageAge::Newer : EImageAge::Older;
    }
    if (image.beta == beta) {
        return EImageAge::Same;
    }
    // A release (beta 0) comes after every beta of its version.
    const bool newer = beta != 0 && (image.beta == 0 || image.beta > beta);
    return newer ? EImageAge::Newer : EImageAge::Older;
}

ERunOutcome RefusalFor(EImageAge age, const CRunRequest& request) {
    if (age == EImageAge::Older && !request.allowOlder) {
        return ERunOutcome::OlderImage;
    }
    if (age == EImageAge::Same && !request.allowReinstall) {
        return ERunOutcome::AlreadyCurrent;
    }
    return ERunOutcome::None;
}
