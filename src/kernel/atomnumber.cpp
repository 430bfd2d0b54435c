/* Numbers in message text. The conversions go through std::from_chars so that a German or
   French C locale cannot turn "2.5" into a symbol or a comma into a decimal point. */
#include "kernel/atomnumber.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>

namespace zov {
namespace {

bool isDecimalDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isHexLetter(char c)
{
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Out-of-range integers saturate, as the C library's readers do.
t_atom_long decimalInteger(std::string_view token)
{
    long long value = 0;
    auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    (void)end;
    if (ec == std::errc::result_out_of_range)
        return token[0] == '-' ? LLONG_MIN : LLONG_MAX;
    return value;
}

t_atom_long hexInteger(std::string_view digits)
{
    unsigned long long value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    (void)end;
    if (ec == std::errc::result_out_of_range)
        value = ULLONG_MAX;
    return static_cast<t_atom_long>(value);
}

// A value too large for a double reads as infinity and one too small as zero, as the C
// library's reader gives them.
double outOfRangeFloat(std::string_view body, bool negative)
{
    bool large = false;
    for (char c : body) {
        if (c == '.')
            break;
        if (c != '0')
            large = true;
    }
    double magnitude = large ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

double floatValue(std::string_view token, bool hex)
{
    bool negative = !token.empty() && token[0] == '-';
    std::string_view body = hex ? token.substr(2) : token.substr(negative ? 1 : 0);
    double value = 0.0;
    auto format = hex ? std::chars_format::hex : std::chars_format::fixed;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, format);
    (void)end;
    if (ec == std::errc::result_out_of_range)
        return outOfRangeFloat(body, negative);
    return negative ? -value : value;
}

} // namespace

bool readNumberToken(std::string_view token, t_atom *atom)
{
    std::size_t i = 0;
    bool hex = false;
    if (!token.empty() && token[0] == '-')
        i = 1;
    else if (token.size() >= 2 && token[0] == '0' && token[1] == 'x') {
        hex = true;
        i = 2;
    }
    int dots = 0;
    bool digits = false;
    for (; i < token.size(); ++i) {
        char c = token[i];
        if (isDecimalDigit(c) || (hex && isHexLetter(c)))
            digits = true;
        else if (c == '.')
            ++dots;
        else
            return false;
    }
    // Without a digit ("-", ".", "-.", "0x") there is no number to read.
    if (!digits)
        return false;
    if (dots == 0) {
        atom->a_type = ATOM_LONG;
        atom->a_w.w_long = hex ? hexInteger(token.substr(2)) : decimalInteger(token);
        return true;
    }
    if (dots == 1 && token.size() > 1) {
        atom->a_type = ATOM_FLOAT;
        atom->a_w.w_float = floatValue(token, hex);
        return true;
    }
    return false;
}

} // namespace zov
