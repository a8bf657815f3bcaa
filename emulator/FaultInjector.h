#pragma once

#include <cstdint>
#include <random>

#include "emulator/EmulatorOptions.h"

// The random part of fault injection. Each fault draws from a PRNG of its own, seeded from the
// one seed, so that switching one fault on does not change what another one does; a fault
// that is off draws nothing.
class CFaultInjector {
public:
    explicit CFaultInjector(const CFaultOptions& options);

    bool LoseRequest();
    bool DropAnswer();
    bool CorruptReply();
    bool LateReply();
    // The fixed delay plus a jitter drawn in [0, jitterMs].
    uint32_t ExtraDelayMs();

private:
    static bool Draw(std::mt19937& generator, uint32_t percent);

    CFaultOptions m_options;
    std::mt19937 m_drop;
    std::mt19937 m_corrupt;
    std::mt19937 m_jitter;
    std::mt19937 m_lose;
    std::mt19937 m_late;
};
