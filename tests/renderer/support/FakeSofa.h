#pragma once

#include "renderer/SofaData.h"

#include <vector>

/** One measurement of a hand-made SOFA set. */
struct FakeMeasurement
{
    float azimuth, elevation, distance;
    int delayLeft = 0, delayRight = 0;
    float leftValue = 0.0f, rightValue = 0.0f;   // every sample of the response (plus a marker, see fillSofa)
};

/** Fills data as a successful load would (arrays of one measurement at least, as a loaded set always has).
    Response m, ear e: sample 0 is 1 + m (a marker of the measurement), the rest leftValue / rightValue. */
inline void fillSofa (SofaData& data, const std::vector<FakeMeasurement>& measurements, int irLength,
                      unsigned sampleRate = 48000)
{
    const int m = (int) measurements.size();
    const size_t rows = (size_t) (m > 0 ? m : 1);
    data = SofaData {};
    data.azimuth.resize (rows);
    data.elevation.resize (rows);
    data.distance.resize (rows);
    data.delays.resize (2 * rows);
    data.ir.resize (rows * 2 * (size_t) irLength);
    for (int i = 0; i < m; ++i)
    {
        const auto& x = measurements[(size_t) i];
        data.azimuth[(size_t) i] = x.azimuth;
        data.elevation[(size_t) i] = x.elevation;
        data.distance[(size_t) i] = x.distance;
        data.delays[(size_t) (2 * i)] = x.delayLeft;
        data.delays[(size_t) (2 * i + 1)] = x.delayRight;
        for (int ear = 0; ear < 2; ++ear)
        {
            float* r = data.ir.data() + ((size_t) (2 * i + ear)) * (size_t) irLength;
            for (int k = 0; k < irLength; ++k)
                r[k] = ear == 0 ? x.leftValue : x.rightValue;
            r[0] = 1.0f + (float) i;
        }
    }
    data.fileId = 65536;
    data.irLength = irLength;
    data.sampleRate = sampleRate;
    data.measurementCount = m;
}
