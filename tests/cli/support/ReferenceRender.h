#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <string>

/** Settings given to the reference processor directly, the way the plug-in's front ends set them. */
struct ReferenceSettings
{
    int layout = -1;          // -1: the processor detects it from the channel count
    float angle = 0.0f;       // parameter values 0..1
    float width = 1.0f;
    float gain = 0.9f;
    int bass = 0;             // choice 0..3
    int lfe = 1;              // LFE choice: 0 rear source, 1 monitor (a new instance's), 2 off
    int hrirEq = 1;           // HRIR EQ of a SOFA set: 0 off, 1 diffuse-field (a new instance's)
    std::string sofaPath;     // empty: built-in HRIRs
};

/**
    The expected output of the command, computed in this process: a new processor with the settings, prepared for
    the input's channels and rate, primed with 8192 samples of silence, then fed the input (plus 536 samples of
    silence unless raw) in 512-sample blocks; the first 536 output samples are dropped unless raw.
*/
juce::AudioBuffer<float> referenceRender (const juce::AudioBuffer<float>& input, double sampleRate,
                                          const ReferenceSettings& settings, bool raw);
