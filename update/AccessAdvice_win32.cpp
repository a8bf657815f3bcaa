/*
 * On Windows the note is always the same hint text index.
 */
#include "update/AccessAdvice.h"

#include "update/TextTable.h"

int AccessDeniedNotice() {
    return kTextAccessDeniedHint;
}
