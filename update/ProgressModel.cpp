/*
 * Records, on the window thread, what the progress bar last showed, so that repeated calls can be
 * skipped. The step follows from the byte counts.
 */
#include "update/ProgressModel.h"

void CProgressModel::ShowProgress(int position, uint32_t done, uint32_t total) {
    m_bBusy = false;
    m_barPosition = position;
    m_position = position;
    m_total = total;
    if (total > 0) {
        // A zero total leaves the step alone. 4096 of 8192 bytes gives Write, and 8192 of 8192
        // gives Finish.
        m_step = done < total ? EUpdateStep::Write : EUpdateStep::Finish;
    }
}

bool CProgressModel::ShowBusy(bool busy) {
    const bool changes = busy != m_bBusy;
    if (changes && busy) {
        m_positionBeforeBusy = m_barPosition;
        m_step = EUpdateStep::Erase;
    } else if (changes) {
        m_barPosition = m_positionBeforeBusy;
    }
    m_bBusy = busy;
    m_position = -1;
    return changes;
}
