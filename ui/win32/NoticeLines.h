#pragma once

#include <functional>
#include <string>

// `text` with line breaks put in so that each line is at most `width` wide as `widthOf`
// measures it; the control then shows these lines as they are. A line breaks after a space (the
// space stays at its end, so that taking the breaks out gives `text` again), a word that fits on
// a line is never broken, and a longer one (a package's path) breaks after a path separator, or
// between two characters only where no separator fits; never inside a drive ("C:\"). The
// breaks that `text` has are kept.
std::wstring BreakIntoLines(const std::wstring& text, int width,
                            const std::function<int(const std::wstring&)>& widthOf);
