#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "update/UpdateView.h"

// The debug output of one update run: each step (identification, begin, every tenth of the
// blocks, each resend, finish, restart) as one line with the milliseconds since the run
// began, through the view's DebugOutput. Nothing is formatted when the view wants no debug
// output. A line is formatted into a buffer reserved once, so that the transfer allocates
// nothing for it.
class CRunTrace {
public:
    explicit CRunTrace(CUpdateView& view);

    // The run begins: the clock starts, and the view is asked whether it wants the lines.
    void Start();
    // One step, printf-style.
    void Step(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // The image is about to be sent: `imageSize` bytes in blocks of `blockSize`.
    void StartBlocks(uint32_t imageSize, uint32_t blockSize);
    // `bytesDone` acknowledged: a line each time another tenth of the blocks is done.
    void BlocksDone(uint32_t bytesDone);
    // The block at `bytesDone` was not acknowledged by send number `sends`.
    void Unacknowledged(uint32_t bytesDone, uint32_t address, int sends);

private:
    uint32_t BlockCount(uint32_t bytes) const {
        return (bytes + m_blockSize - 1) / m_blockSize;
    }

    CUpdateView& m_view;
    bool m_bWanted = false;
    std::chrono::steady_clock::time_point m_start;
    std::string m_line;
    uint32_t m_imageSize = 0;
    uint32_t m_blockSize = 1;
    uint32_t m_tenthsShown = 0;
};
