/*
 * Turns the steps of an update run into lines for the view's debug output, each stamped with the
 * milliseconds since Start, and only when the view asked for them at Start. Start must come before
 * the other calls, since it reads that wish and resets the clock and the progress. StartBlocks
 * then sets the image and block sizes that BlocksDone and Unacknowledged count in.
 */
#include "update/RunTrace.h"

#include <cstdarg>
#include <cstdio>

namespace {
// Longer than any line the run writes; a longer one is cut.
constexpr size_t kLineCapacity = 200;
}  // namespace

CRunTrace::CRunTrace(CUpdateView& view) : m_view(view) {
    m_line.reserve(kLineCapacity);
}

void CRunTrace::Start() {
    m_bWanted = m_view.WantsDebugOutput();
    m_start = std::chrono::steady_clock::now();
    m_imageSize = 0;
    m_tenthsShown = 0;
}

void CRunTrace::Step(const char* format, ...) {
    if (!m_bWanted) {
        return;
    }
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - m_start)
                             .count();
    char buffer[kLineCapacity];
    const int prefix = std::snprintf(buffer, sizeof buffer, "[%6lld ms] ", ms);
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer + prefix, sizeof buffer - static_cast<size_t>(prefix), format, args);
    va_end(args);
    m_line.assign(buffer);  // within the reserved capacity: no allocation
    m_view.DebugOutput(m_line);
}

void CRunTrace::StartBlocks(uint32_t imageSize, uint32_t blockSize) {
    m_imageSize = imageSize;
    // A zero block size becomes 1, so BlockCount never divides by zero.
    m_blockSize = blockSize > 0 ? blockSize : 1;
    m_tenthsShown = 0;
}

void CRunTrace::BlocksDone(uint32_t bytesDone) {
    if (!m_bWanted || m_imageSize == 0) {
        return;
    }
    // Blocks are counted rounded up, e.g. image 1000 and block 256 give total 4; bytesDone 600
    // gives done 3 and tenths 7 (a 70 % line), and a repeat with the same tenths prints nothing.
    const uint32_t done = BlockCount(bytesDone);
    const uint32_t total = BlockCount(m_imageSize);
    const uint32_t tenths = static_cast<uint32_t>(uint64_t{done} * 10 / total);
    if (tenths <= m_tenthsShown) {
        return;
    }
    m_tenthsShown = tenths;
    Step("blocks: %u of %u acknowledged (%u %%, %u of %u bytes)", done, total, tenths * 10,
         bytesDone, m_imageSize);
}

void CRunTrace::Unacknowledged(uint32_t bytesDone, uint32_t address, int sends) {
    // For bytesDone 512 and block 256, BlockCount gives 2, so block 3 is named; Step drops the
    // line when no output is wanted.
    Step("block %u at 0x%08X: no acknowledgement to send %d, sent again", BlockCount(bytesDone) + 1,
         address, sends);
}
