#pragma once

// <windows.h> as every Win32 file of ours includes it: the wide-character API, no min/max
// macros, and none of the macros that would rename our own operations (MessageBox, FindText).
#ifndef UNICODE
#define UNICODE
#endif
#ifndef _UNICODE
#define _UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#undef MessageBox
#undef FindText
#undef LoadString
