// Numbers typed into the pages' fields or kept in "Set.ini", read as the platform's
// wide-string-to-integer conversion reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// At `pos`: leading white space, an optional sign, decimal digits; saturates at the int32
// range. On success `pos` is moved past the digits; FALSE (nothing moved) when no digit stands
// there.
bool ReadDecimal(const std::wstring& text, size_t& pos, int32_t& value);

// The number at the start of the text, 0 when none stands there.
int32_t DecimalToInt(const std::wstring& text);
