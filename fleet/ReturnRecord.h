#pragma once

#include "history/HistoryRecorder.h"
#include "update/ReturnCheck.h"

// Adds what the check after the restart found to the run's record in the update history: the
// version reported, or that the gamepad did not come back (once per run; see
// CHistoryRecorder::RecordVerified). Nothing without a history or a run, nor for a wait that
// was stopped, which learnt nothing.
void RecordReturn(CHistoryRecorder* recorder, const CReturnCheck& check);
