/*
 * Reads a CSV head track into rows of time and three angles, checking each row as it is read. at()
 * then answers by linear interpolation between the two rows around a time, and holds the first or
 * last row outside them. at() gives only the default orientation until load() has filled rows.
 */
#include "cli/HeadTrack.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>

namespace
{
    // Four comma-separated finite numbers; blanks around them allowed.
    bool parseRow (const std::string& line, double (&values)[4])
    {
        const char* p = line.c_str();
        for (int i = 0; i < 4; ++i)
        {
            char* end = nullptr;
            errno = 0;
            values[i] = std::strtod (p, &end);
            // An end equal to p means no number was read, errno catches out-of-range text such as
            // 1e999, and isfinite refuses the nan and inf that strtod accepts.
            if (end == p || errno != 0 || ! std::isfinite (values[i]))
                return false;
            p = end;
            while (*p == ' ' || *p == '\t' || *p == '\r')
                ++p;
            if (i < 3)
            {
                if (*p != ',')
                    return false;
                ++p;
            }
        }
        // Only trailing blanks may follow the fourth number, so "1,2,3,4,5" fails here because p
        // stops at the comma.
        return *p == '\0';
    }
}

bool HeadTrack::load (const std::string& path, std::string& error)
{
    rows.clear();
    std::ifstream file (path);
    if (! file)
        return (error = "cannot read head track " + path), false;

    std::string line;
    int number = 0;
    while (std::getline (file, line))
    {
        ++number;
        const auto first = line.find_first_not_of (" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        double v[4];
        if (! parseRow (line, v))
        {
            if (number == 1)
                continue;   // a header
            return (error = path + " line " + std::to_string (number) + ": expected time,yaw,pitch,roll as numbers"), false;
        }
        // Refusing equal times keeps the division in at() from dividing by zero.
        if (! rows.empty() && ! (v[0] > rows.back().time))
            return (error = path + " line " + std::to_string (number) + ": times must increase"), false;
        rows.push_back ({ v[0], (float) v[1], (float) v[2], (float) v[3] });
    }
    if (rows.empty())
        return (error = path + ": no rows of time,yaw,pitch,roll"), false;
    return true;
}

HeadOrientation HeadTrack::at (double seconds) const noexcept
{
    if (rows.empty())
        return {};
    // Written as a negated comparison so that a NaN time also takes the first row.
    if (! (seconds > rows.front().time))
        return { rows.front().yaw, rows.front().pitch, rows.front().roll };
    if (seconds >= rows.back().time)
        return { rows.back().yaw, rows.back().pitch, rows.back().roll };

    // Here front time < seconds < back time, so upper_bound (first row with a later time) is
    // neither begin nor end and next - 1 is valid; with rows at 0, 1 and 2 and seconds 1.5, a is
    // the row at 1 and b the row at 2, so f is 0.5.
    const auto next = std::upper_bound (rows.begin(), rows.end(), seconds,
                                        [] (double t, const Row& row) { return t < row.time; });
    const Row& b = *next;
    const Row& a = *(next - 1);
    const float f = (float) ((seconds - a.time) / (b.time - a.time));
    return { a.yaw + f * (b.yaw - a.yaw), a.pitch + f * (b.pitch - a.pitch), a.roll + f * (b.roll - a.roll) };
}
