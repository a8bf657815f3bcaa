/*
 * Formats text for the console. CliText loads a numbered text in the user's language and fills its
 * {name} placeholders in one pass; the line, list, sentence and word helpers build on it.
 * Utf8SequenceLength checks a single UTF-8 sequence. Printable uses it to escape names, and
 * DisplayWidth and FittedTo use it to count terminal columns so that lines with wide characters
 * still line up.
 */
#include "Formatting.h"

#include <algorithm>
#include <cstdio>

#include "CliTexts.h"
#include "update/OutcomeText.h"
#include "update/TextTable.h"

// %g drops trailing zeros, so 30.0 shows as "30" and 2.5 as "2.5". The first tab-separated form is
// used only for exactly 1, so 2.5 takes the second.
std::string SecondsText(double seconds) {
    char count[32];
    std::snprintf(count, sizeof count, "%g", seconds);
    const std::vector<std::string> forms = CliWords(kCliSeconds, 2);
    return WithPlaceholder(forms[seconds == 1 ? 0 : 1], "count", count);
}

// %04x pads to four hex digits, so 0x45 gives "0x0045"; longer ids show in full, and 16 bytes hold
// "0x", eight digits and the terminator.
std::string ProductText(uint32_t productId) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04x", productId);
    return text;
}

// `at` must lie inside `text`. Lead bytes 0x80 to 0xC1 or above 0xF4 give 0, and so does a
// sequence cut off by the end of the text. For example, C3 A9 gives 2, while E0 80 80 passes the
// continuation check and is then rejected as overlong.
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) {
        return 0;
    }
    for (size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
    }
    // Overlong forms, surrogates and code points past U+10FFFF.
    const unsigned char second = byte(at + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90)) {
        return 0;
    }
    return length;
}

// Bytes are escaped one at a time and the scan resumes at the next byte, while a valid multibyte
// character is copied whole; an ESC byte before "[2J" comes out as \x1b[2J.
std::string Printable(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const size_t length = Utf8SequenceLength(name, i);
        if (length == 0 || c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
            ++i;
            continue;
        }
        out.append(name.substr(i, length));
        i += length;
    }
    return out;
}

// With no '{' left, or a '{' with no '}' after it, the rest is copied unchanged. A name with no
// value keeps its braces: with model "0x1a5c", "{model} and {x}" gives "0x1a5c and {x}".
std::string CliText(int number, std::initializer_list<std::pair<const char*, std::string>> values) {
    // One pass over the text: a value (a file name, a device) is never searched for names.
    const std::string text = LoadText(number - kTextResourceBase);
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const size_t open = text.find('{', at);
        const size_t close = text.find('}', open);
        if (close == std::string::npos) {
            out += text.substr(at);
            break;
        }
        out += text.substr(at, open - at);
        const std::string_view name = std::string_view(text).substr(open + 1, close - open - 1);
        const auto* value = std::find_if(values.begin(), values.end(),
                                         [&](const auto& entry) { return name == entry.first; });
        out += value != values.end() ? value->second : text.substr(open, close - open + 1);
        at = close + 1;
    }
    return out;
}

std::string DeviceLine(const std::string& where, const std::string& line) {
    return CliText(kCliDeviceLine, {{"device", where}, {"line", line}});
}

std::string ListWith(const std::string& list, const std::string& item) {
    // An empty list yields the item alone, so a list built up from "" gets its joining text only
    // from the second item on.
    return list.empty() ? item : CliText(kCliListItem, {{"list", list}, {"item", item}});
}

std::string Sentences(const std::string& first, const std::string& next) {
    return CliText(kCliNextSentence, {{"sentence", first}, {"next", next}});
}

// Once the text runs out, `at` passes its end and both min calls clamp to the size, so missing
// words come out empty: "a\tb" with a count of 3 gives "a", "b" and "". Words beyond `count` are
// dropped.
std::vector<std::string> CliWords(int number, size_t count) {
    const std::string text = CliText(number);
    std::vector<std::string> words;
    for (size_t at = 0; words.size() < count;) {
        const size_t tab = std::min(text.find('\t', at), text.size());
        words.push_back(text.substr(std::min(at, text.size()), tab - std::min(at, tab)));
        at = tab + 1;
    }
    return words;
}

namespace {
// East Asian wide and fullwidth characters, the ones the texts may hold.
bool IsWide(uint32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
           (c >= 0x3041 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x20000;
}
}  // namespace

// A byte that starts no valid sequence counts as one column. The lead byte keeps its low bits
// (mask 0x7F >> length) and each continuation byte adds 6 bits: E4 B8 80 gives 4, then 0x138, then
// 0x4E00, which counts as 2 columns.
size_t DisplayWidth(std::string_view text) {
    size_t width = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            ++width;
            ++i;
            continue;
        }
        uint32_t c = length == 1 ? static_cast<unsigned char>(text[i])
                                 : static_cast<unsigned char>(text[i]) & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        width += IsWide(c) ? 2 : 1;
        i += length;
    }
    return width;
}

// The loop stops before a character that would go past `width`, so a wide character at the last
// column is dropped and padded over: "ab" and a wide character fitted to 3 gives "ab ". `shown`
// never exceeds `width`, so the fill count cannot wrap.
std::string FittedTo(std::string_view text, size_t width) {
    std::string out;
    size_t shown = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = std::max<size_t>(Utf8SequenceLength(text, i), 1);
        const std::string_view character = text.substr(i, length);
        const size_t columns = DisplayWidth(character);
        if (shown + columns > width) {
            break;
        }
        out += character;
        shown += columns;
        i += length;
    }
    return out.append(width - shown, ' ');
}

// Never cuts; text already at or over `width` comes back unchanged.
std::string PaddedTo(std::string text, size_t width) {
    const size_t shown = DisplayWidth(text);
    if (shown < width) {
        text.append(width - shown, ' ');
    }
    return text;
}
