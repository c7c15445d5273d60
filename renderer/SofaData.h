#pragma once

#include <cstdint>
#include <vector>

/**
    What a "SimpleFreeFieldHRIR" SOFA file holds for the renderer, as a load delivers it (SofaLoader). Plain data:
    it owns its arrays and nothing else; who fills it decides what it holds.

    Empty: fileId 0, every number 0, every array empty. Loaded: fileId non-zero, measurementCount M > 0,
    irLength N > 0 and every array at its full size.

    Layouts:
      delays     [measurement][ear]          2 * M ints (samples, >= 0: negative delays are clamped to 0)
      azimuth    [measurement]               M floats, degrees counterclockwise (90 = left), negatives +360 once
      elevation  [measurement]               M floats, degrees
      distance   [measurement]               M floats, metres
      ir         [measurement][ear][sample]  M * 2 * N floats, peak-limited to 1.0

    Threads: none of its own; whoever holds it guards it.
*/
struct SofaData
{
    int32_t fileId = 0;
    int32_t irLength = 0;
    uint32_t sampleRate = 0;
    int32_t measurementCount = 0;
    std::vector<int32_t> delays;
    std::vector<float> azimuth;
    std::vector<float> elevation;
    std::vector<float> distance;
    std::vector<float> ir;
};
