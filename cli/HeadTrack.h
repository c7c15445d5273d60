#pragma once

#include "renderer/HeadOrientation.h"

#include <string>
#include <vector>

/**
    A recorded head movement for --head-track: rows of time in seconds, yaw, pitch and roll in degrees (as
    SpeakerRenderer::setHeadOrientation takes them), read from a CSV file. Blank lines, lines starting with '#' and
    a first line that is not numbers (a header) are skipped. Between rows the values are interpolated linearly as
    written (a turn past 180 is written 190, not -170); before the first row and after the last one they hold.

    Threads: any; read-only after load().
*/
class HeadTrack
{
public:
    /** False with a reason naming the line when the file cannot be read, a row is not four finite numbers, the times
        do not increase or there is no row. */
    bool load (const std::string& path, std::string& error);

    /** The orientation at a time in seconds. */
    HeadOrientation at (double seconds) const noexcept;

    struct Row
    {
        double time;
        float yaw, pitch, roll;
    };
    std::vector<Row> rows;
};
