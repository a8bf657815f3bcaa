#pragma once

#include <string>

// UTF-8 inside the program, UTF-16 at the Windows API. Invalid input is replaced, never
// refused. Windows only (WideText_win32.cpp).
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);
