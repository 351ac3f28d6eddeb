/*
 * Parses the signed decimal integer at the start of a wide string and clamps it to the int32
 * range. DecimalToInt runs ReadDecimal from position 0 and turns a failed read into 0.
 */
#include "DecimalText.h"

namespace {

bool IsBlank(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\n' || c == L'\v' || c == L'\f' || c == L'\r';
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

}  // namespace

bool ReadDecimal(const std::wstring& text, size_t& pos, int32_t& value)
{
    size_t k = pos;
    while (k < text.size() && IsBlank(text[k]))
        ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == L'+' || text[k] == L'-'))
        negative = text[k++] == L'-';
    // Blanks or a sign with no digit after them fail here, before `pos` or `value` is written.
    if (k >= text.size() || !IsDigit(text[k]))
        return false;
    // The negative bound is one larger, so "-2147483648" gives exactly INT32_MIN.
    const int64_t bound = negative ? 2147483648LL : 2147483647LL;
    int64_t magnitude = 0;
    for (; k < text.size() && IsDigit(text[k]); ++k) {
        magnitude = magnitude * 10 + (text[k] - L'0');
        // Clamping after every digit keeps the int64 far from overflow, so "99999999999" gives
        // 2147483647.
        if (magnitude > bound)
            magnitude = bound;
    }
    value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    pos = k;
    return true;
}

int32_t DecimalToInt(const std::wstring& text)
{
    size_t pos = 0;
    int32_t value = 0;
    return ReadDecimal(text, pos, value) ? value : 0;
}
