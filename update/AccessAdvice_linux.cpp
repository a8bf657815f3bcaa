/*
 * Chooses the note from access facts read afresh on every call.
 */
#include "update/AccessAdvice.h"

#include "update/UdevAccess.h"

int AccessDeniedNotice() {
    return AccessDeniedNoticeFor(ReadAccessFacts());
}
