#include "ui/win32/NoticeLines.h"

namespace {
using WidthOf = std::function<int(const std::wstring&)>;

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Chinese, Japanese and Korean text has no spaces: a line may end between two of its characters.
bool IsWideScript(wchar_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool HasWideScript(const std::wstring& word) {
    for (const wchar_t c : word) {
        if (IsWideScript(c)) {
            return true;
        }
    }
    return false;
}

// Between characters of those scripts, but never before a closing mark nor after an opening one.
bool IsWideScriptBreak(const std::wstring& word, size_t at) {
    static const std::wstring kNoLineStart = L"\u300D\u300F\uFF09\u3001\u3002\uFF0C\uFF01\uFF1F";
    static const std::wstring kNoLineEnd = L"\u300C\u300E\uFF08";
    return (IsWideScript(word[at - 1]) || IsWideScript(word[at])) &&
           kNoLineStart.find(word[at]) == std::wstring::npos &&
           kNoLineEnd.find(word[at - 1]) == std::wstring::npos;
}

// Whether a line may end just before `word[at]`: not inside a drive ("C:\") nor right after it, so
// that a line never ends with a bare drive, nor between the two halves of a character outside
// the basic plane.
bool MayBreakBefore(const std::wstring& word, size_t at) {
    const auto isDrive = [&](size_t letter) {
        const wchar_t drive = static_cast<wchar_t>(word[letter] | 0x20);  // lower case
        return letter + 1 < word.size() && drive >= L'a' && drive <= L'z' &&
               word[letter + 1] == L':' &&
               (letter + 2 == word.size() || IsSeparator(word[letter + 2]));
    };
    if (at == 0 || at >= word.size()) {
        return false;
    }
    if ((at >= 1 && isDrive(at - 1)) || (at >= 2 && isDrive(at - 2)) ||
        (at >= 3 && isDrive(at - 3))) {
        return false;
    }
    return !(word[at] >= 0xDC00 && word[at] <= 0xDFFF);
}

// The longest start of `word` that fits after `lead` and ends after a separator or between
// characters of the scripts without spaces, else (on a line of its own) at any place a line
// may end; 0 when none fits.
size_t FittingPart(const std::wstring& lead, const std::wstring& word, int width,
                   const WidthOf& widthOf) {
    size_t best = 0;
    for (size_t at = 1; at < word.size(); ++at) {
        if ((IsSeparator(word[at - 1]) || IsWideScriptBreak(word, at)) &&
            MayBreakBefore(word, at) && widthOf(lead + word.substr(0, at)) <= width) {
            best = at;
        }
    }
    for (size_t at = word.size() - 1; best == 0 && lead.empty() && at > 0; --at) {
        if (MayBreakBefore(word, at) && widthOf(lead + word.substr(0, at)) <= width) {
            best = at;
        }
    }
    return best;
}

// The first place after the start where a line may end: a word wider than any line still
// makes progress.
size_t FirstBreak(const std::wstring& word) {
    size_t at = 1;
    while (at < word.size() && !MayBreakBefore(word, at)) {
        ++at;
    }
    return at;
}

void BreakParagraph(const std::wstring& paragraph, int width, const WidthOf& widthOf,
                    std::wstring& out) {
    std::wstring line;  // ends with its space, when it has a word
    size_t start = 0;
    while (start <= paragraph.size()) {
        size_t end = paragraph.find(L' ', start);
        const bool last = end == std::wstring::npos;
        end = last ? paragraph.size() : end + 1;
        std::wstring word = paragraph.substr(start, end - start);
        start = end + (last ? 1 : 0);
        if (widthOf(line + word) <= width || word.empty()) {
            line += word;
            continue;
        }
        // Text of those scripts fills the line; any other word that fits a line goes down whole.
        if (!line.empty() && widthOf(word) <= width && !HasWideScript(word)) {
            out += line + L'\n';
            line = word;
            continue;
        }
        // Wider than a line: its parts fill this line and the next ones.
        while (widthOf(line + word) > width) {
            size_t part = FittingPart(line, word, width, widthOf);
            if (part == 0 && !line.empty()) {
                out += line + L'\n';
                line.clear();
                continue;
            }
            part = part == 0 ? FirstBreak(word) : part;
            if (part >= word.size()) {
                break;
            }
            out += line + word.substr(0, part) + L'\n';
            line.clear();
            word.erase(0, part);
        }
        line += word;
    }
    out += line;
}
}  // namespace

std::wstring BreakIntoLines(const std::wstring& text, int width, const WidthOf& widthOf) {
    std::wstring out;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(L'\n', start);
        BreakParagraph(text.substr(start, end == std::wstring::npos ? end : end - start), width,
                       widthOf, out);
        if (end == std::wstring::npos) {
            return out;
        }
        out += L'\n';
        start = end + 1;
    }
}
