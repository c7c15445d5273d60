#pragma once

#include "renderer/SofaReader.h"

#include <cstdlib>
#include <vector>

/** One measurement of a hand-made SOFA set. */
struct FakeMeasurement
{
    float azimuth, elevation, distance;
    int delayLeft = 0, delayRight = 0;
    float leftValue = 0.0f, rightValue = 0.0f;   // every sample of the response (plus a marker, see fillReader)
};

/** Fills a reader as a successful load would, with C-allocated arrays that release() frees.
    Response m, ear e: sample 0 is 1 + m (a marker of the measurement), the rest leftValue / rightValue. */
inline void fillReader (SofaReader& reader, const std::vector<FakeMeasurement>& measurements, int irLength,
                        unsigned sampleRate = 48000)
{
    reader.release();
    const int m = (int) measurements.size();
    reader.azimuth = static_cast<float*> (std::malloc (sizeof (float) * (size_t) (m > 0 ? m : 1)));
    reader.elevation = static_cast<float*> (std::malloc (sizeof (float) * (size_t) (m > 0 ? m : 1)));
    reader.distance = static_cast<float*> (std::malloc (sizeof (float) * (size_t) (m > 0 ? m : 1)));
    reader.delays = static_cast<int32_t*> (std::calloc ((size_t) (2 * (m > 0 ? m : 1)), sizeof (int32_t)));
    reader.ir = static_cast<float*> (std::malloc (sizeof (float) * (size_t) (m > 0 ? m : 1) * 2 * (size_t) irLength));
    for (int i = 0; i < m; ++i)
    {
        const auto& x = measurements[(size_t) i];
        reader.azimuth[i] = x.azimuth;
        reader.elevation[i] = x.elevation;
        reader.distance[i] = x.distance;
        reader.delays[2 * i] = x.delayLeft;
        reader.delays[2 * i + 1] = x.delayRight;
        for (int ear = 0; ear < 2; ++ear)
        {
            float* r = reader.ir + ((size_t) (2 * i + ear)) * (size_t) irLength;
            for (int k = 0; k < irLength; ++k)
                r[k] = ear == 0 ? x.leftValue : x.rightValue;
            r[0] = 1.0f + (float) i;
        }
    }
    reader.fileId = 65536;
    reader.irLength = irLength;
    reader.sampleRate = sampleRate;
    reader.measurementCount = m;
}
