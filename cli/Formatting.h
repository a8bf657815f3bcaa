#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "update/VersionText.h"

// "30 seconds", "1 second", "2.5 seconds" in the user's language.
std::string SecondsText(double seconds);
// "0x1a5c".
std::string ProductText(uint32_t productId);
// A name (a file, a device path) as a terminal may show it: control characters and bytes
// that are not UTF-8 become \xNN, so that a name cannot move the cursor or garble the line.
std::string Printable(std::string_view name);
// The length of the well-formed UTF-8 sequence at `at` (1 to 4), or 0 when none starts there.
size_t Utf8SequenceLength(std::string_view text, size_t at);

// Text `number` (its resource number, CliTexts.h) in the user's language, each "{name}" in it
// replaced by its value.
std::string CliText(int number,
                    std::initializer_list<std::pair<const char*, std::string>> values = {});
// "where: line", a gamepad's line after the name of the gamepad, in the user's language.
std::string DeviceLine(const std::string& where, const std::string& line);
// `list` with `item` after it, joined as the user's language joins a list.
std::string ListWith(const std::string& list, const std::string& item);
// Two sentences one after the other, as the user's language writes them.
std::string Sentences(const std::string& first, const std::string& next);
// Text `number` split at its tabs into `count` words (empty ones where it has fewer).
std::vector<std::string> CliWords(int number, size_t count);
// The columns a terminal gives `text`: two for each wide (CJK) character, one for any other.
size_t DisplayWidth(std::string_view text);
// `text` cut (between characters) or filled with spaces to exactly `width` columns.
std::string FittedTo(std::string_view text, size_t width);
// `text` with spaces after it up to `width` columns.
std::string PaddedTo(std::string text, size_t width);
