/*
 * Turns the fault percentages into yes-or-no draws and the reply delay into milliseconds, each
 * from a Mersenne Twister stream of its own, so every answer depends only on the seed and on how
 * many draws that fault has made.
 */
#include "emulator/FaultInjector.h"

// Each generator is seeded with the shared seed XORed with a different constant, so the streams
// differ while all follow from one seed.
CFaultInjector::CFaultInjector(const CFaultOptions& options)
    : m_options(options),
      m_drop(options.seed),
      m_corrupt(options.seed ^ 0x9E3779B9u),
      m_jitter(options.seed ^ 0x7F4A7C15u),
      m_lose(options.seed ^ 0x2545F491u),
      m_late(options.seed ^ 0x5851F42Du) {}

// A draw of 30 percent is true when the number modulo 100 is 0 to 29; 100 or more is true every
// time.
bool CFaultInjector::Draw(std::mt19937& generator, uint32_t percent) {
    if (percent == 0) {
        return false;
    }
    // std::mt19937's output is fixed by the standard, so a seed gives the same run everywhere.
    return generator() % 100 < percent;
}

bool CFaultInjector::LoseRequest() {
    return Draw(m_lose, m_options.losePercent);
}

bool CFaultInjector::LateReply() {
    return Draw(m_late, m_options.latePercent);
}

bool CFaultInjector::DropAnswer() {
    return Draw(m_drop, m_options.dropPercent);
}

bool CFaultInjector::CorruptReply() {
    return Draw(m_corrupt, m_options.corruptPercent);
}

uint32_t CFaultInjector::ExtraDelayMs() {
    if (m_options.jitterMs == 0) {
        return m_options.delayMs;
    }
    // Modulo jitterMs + 1 lets jitterMs itself occur: with delayMs 10 and jitterMs 5 the result
    // lies in 10 to 15.
    return m_options.delayMs + static_cast<uint32_t>(m_jitter() % (m_options.jitterMs + 1));
}
