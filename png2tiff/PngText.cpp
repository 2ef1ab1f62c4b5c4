// Text conversions for what the TIFF keeps of the PNG's texts.
#include "PngChunks.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace png2tiff {

// Each byte from 0x80 to 0xFF is the code point of the same value and becomes two bytes: 0xE9
// gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
std::string latin1ToUtf8(std::string text) {
    // Text that is all ASCII is already UTF-8 and is returned as it came, with no second string
    // built.
    if (std::all_of(text.begin(), text.end(), [](char c) { return std::uint8_t(c) < 0x80; }))
        return text;
    std::string out;
    // The output is at least as long as the input, one byte longer for each byte at or above 0x80.
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = std::uint8_t(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(char(0xc0 | byte >> 6));
            out.push_back(char(0x80 | (byte & 0x3f)));
        }
    }
    return out;
}

namespace {

// The length of the valid UTF-8 sequence at p[i], or 0.
std::size_t sequenceAt(const std::uint8_t* p, std::size_t i, std::size_t n) {
    const std::uint8_t b = p[i];
    // 0xC0 and 0xC1 could only begin overlong two-byte forms, and lead bytes above 0xF4 would pass
    // U+10FFFF, so they get 0, as do stray continuation bytes.
    const std::size_t length = b < 0x80                 ? 1
                               : b >= 0xc2 && b <= 0xdf ? 2
                               : b >= 0xe0 && b <= 0xef ? 3
                               : b >= 0xf0 && b <= 0xf4 ? 4
                                                        : 0;
    // A sequence cut short by the end of the text is invalid.
    bool valid = length > 0 && i + length <= n;
    for (std::size_t k = 1; valid && k < length; ++k)
        valid = (p[i + k] & 0xc0) == 0x80;
    // No overlong forms, no surrogates, nothing past U+10FFFF.
    if (valid && length == 3)
        valid = !(b == 0xe0 && p[i + 1] < 0xa0) && !(b == 0xed && p[i + 1] >= 0xa0);
    // 0xF0 needs a second byte of at least 0x90 to be shorter in no other form, and 0xF4 0x90 0x80
    // 0x80 would be U+110000.
    if (valid && length == 4)
        valid = !(b == 0xf0 && p[i + 1] < 0x90) && !(b == 0xf4 && p[i + 1] >= 0x90);
    return valid ? length : 0;
}

} // namespace

std::string validUtf8(std::string text) {
    static const char replacement[] = "\xef\xbf\xbd";
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    // The first pass finds the longest valid prefix, so valid text costs no copy.
    for (std::size_t length; i < n && (length = sequenceAt(p, i, n)) > 0;)
        i += length;
    if (i == n)
        return text; // valid as it stands
    std::string out(text, 0, i);
    while (i < n) {
        const std::size_t length = sequenceAt(p, i, n);
        if (length > 0) {
            out.append(text, i, length);
            i += length;
        } else {
            // One U+FFFD for each bad byte, and the scan goes on at the next byte: a lone 0xC3
            // before "a" gives U+FFFD then "a".
            out.append(replacement);
            ++i;
        }
    }
    return out;
}

namespace {

bool leapYear(int y) {
    // 1900 is not a leap year and 2000 is.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::string formatDate(int year, int month, int day, int hour, int minute, int second) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gains one day in a leap year through the added bool, and a second of 60 allows a
    // leap second; anything out of range gives empty, which tiffDateTime treats as not parsing.
    if (year < 0 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > days[month - 1] + (month == 2 && leapYear(year)) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return {};
    // The checked ranges keep the result at 19 characters, well within 32.
    char out[32];
    std::snprintf(out, sizeof out, "%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    return out;
}

// Reads exactly `digits` digits at text[i].
bool number(const std::string& text, std::size_t& i, int digits, int& value) {
    // On failure i stays at the character that is not a digit, which mailForm relies on when a day
    // has only one digit.
    value = 0;
    for (int k = 0; k < digits; ++k, ++i) {
        if (i >= text.size() || !std::isdigit(std::uint8_t(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool literal(const std::string& text, std::size_t& i, char c) {
    if (i < text.size() && text[i] == c) {
        ++i;
        return true;
    }
    return false;
}

// "HH:MM" with optional ":SS"; what follows (fractions, a zone) is dropped.
bool clock(const std::string& text, std::size_t& i, int& hour, int& minute, int& second) {
    second = 0;
    if (!number(text, i, 2, hour) || !literal(text, i, ':') || !number(text, i, 2, minute))
        return false;
    if (literal(text, i, ':') && !number(text, i, 2, second))
        return false;
    // A third digit after the last field, as in "12:345", is refused; anything else, such as ".5Z"
    // or "+02:00", is left unread.
    return i == text.size() || !std::isdigit(std::uint8_t(text[i]));
}

// "YYYY-MM-DD[T ]HH:MM[:SS]..." or "YYYY:MM:DD HH:MM:SS".
std::string numericForm(const std::string& text) {
    std::size_t i = 0;
    int y, mo, d, h, mi, s;
    // The character after the year fixes the separator for month and day, so "2021-03:04" is
    // refused.
    if (!number(text, i, 4, y) || i >= text.size() || (text[i] != '-' && text[i] != ':'))
        return {};
    const char separator = text[i++];
    if (!number(text, i, 2, mo) || !literal(text, i, separator) || !number(text, i, 2, d))
        return {};
    // "2021-03-04T05:06:07Z" gives "2021:03:04 05:06:07".
    if (!literal(text, i, 'T') && !literal(text, i, ' '))
        return {};
    while (literal(text, i, ' ')) {
    }
    if (!clock(text, i, h, mi, s))
        return {};
    return formatDate(y, mo, d, h, mi, s);
}

// "[Ddd, ]D Mon YYYY HH:MM[:SS] [zone]".
std::string mailForm(const std::string& text) {
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    std::size_t i = 0;
    // Everything up to the first comma is taken as the weekday and skipped unchecked.
    const std::size_t comma = text.find(',');
    if (comma != std::string::npos)
        i = comma + 1;
    while (literal(text, i, ' ')) {
    }
    int d, y, h, mi, s;
    if (!number(text, i, 1, d))
        return {};
    int more;
    if (number(text, i, 1, more))
        d = d * 10 + more;
    else if (i < text.size() && text[i] != ' ')
        return {};
    if (!literal(text, i, ' ') || i + 3 > text.size())
        return {};
    // The month is matched on three letters in any case: "MAR" is index 2, written as month 3.
    std::string name = text.substr(i, 3);
    for (char& c : name)
        c = char(std::tolower(std::uint8_t(c)));
    int month = 0;
    while (month < 12 && name != months[month])
        ++month;
    i += 3;
    if (month == 12 || !literal(text, i, ' ') || !number(text, i, 4, y) || !literal(text, i, ' '))
        return {};
    if (!clock(text, i, h, mi, s))
        return {};
    // "Tue, 4 Mar 2021 05:06:07 +0000" gives "2021:03:04 05:06:07".
    return formatDate(y, month + 1, d, h, mi, s);
}

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

std::string tiffDateTime(const std::string& text) {
    const std::string t = trimmed(text);
    if (t.empty())
        return {};
    // The numeric forms are tried first; text that fits neither form gives empty.
    const std::string numeric = numericForm(t);
    return numeric.empty() ? mailForm(t) : numeric;
}

} // namespace png2tiff
