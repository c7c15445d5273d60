#pragma once

/**
    The five built-in HRIR tables, one per family of sample rates, compiled in from resources/hrir_<rate>.bin.
    Each is [ear][virtual speaker][sample], 2 x 8 x 512 floats; response (e, s) starts at float (8e + s) x 512.
    Speakers at azimuths 30, 330, 0, 180, 120, 240, 90, 270.

    The dense set for head tracking, compiled in from resources/hrir_dense_44100.bin: every measurement of the set the
    tables come from, equalised as they are, at 44.1 kHz only (HrirSet resamples it). Layouts: denseDirections()
    [direction][azimuth, elevation], degrees, azimuth counter-clockwise (90 = left), 710 x 2 floats;
    denseResponses() [direction][ear][sample], 710 x 2 x 512 floats. Read-only, any thread.
*/
namespace DefaultHrirTables
{
    constexpr int numTables = 5;
    constexpr int numFloats = 2 * 8 * 512;
    constexpr int tableRates[numTables] { 44100, 48000, 88200, 96000, 192000 };

    /** 0 = 44.1 kHz ... 4 = 192 kHz, from the integer part of the rate: up to 45999, 67999, 91999, 143999, above. */
    int indexForSampleRate (double sampleRate) noexcept;

    /** The table made for the rate (within 0.1 %), or -1 when the rate is none of the five. */
    int exactIndexForSampleRate (double sampleRate) noexcept;

    /** Copies table `index` (clamped to 0..4) into destination (numFloats floats). */
    void copyTable (int index, float* destination) noexcept;

    constexpr int denseDirectionCount = 710;
    constexpr int denseLength = 512;
    constexpr double denseRate = 44100.0;

    const float* denseDirections() noexcept;
    const float* denseResponses() noexcept;
}
