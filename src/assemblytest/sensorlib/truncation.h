/* Double to int the way the sensor classes need it: towards zero, saturating at the ends of
   int, and NaN as 0, so that a wild reading or setting can never become undefined behaviour. */
#ifndef RUVO_SENSORLIB_TRUNCATION_H
#define RUVO_SENSORLIB_TRUNCATION_H

#include <cmath>
#include <limits>

inline int truncatedInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

#endif
