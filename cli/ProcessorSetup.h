#pragma once

#include "cli/CommandLine.h"

#include <string>
#include <vector>

class VellicorAudioProcessor;

/**
    Gives a processor the command line's settings the way the plug-in's own front ends do: parameters through
    setParameter (as a host), the bass boost, input layout and SOFA file through the processor's actions (as the
    options panel), a saved state through setStateInformation (as a host restoring a project).
    Settings are applied in command-line order.

    Threads: [the thread that owns the processor], before it is prepared; the SOFA load and state restore run here.
*/
class ProcessorSetup
{
public:
    /** Makes SOFA and state paths absolute (the plug-in stores full paths) and reads each state file into
        stateBytes. False with a one-line reason when a state file cannot be read or holds no plug-in state. */
    static bool resolve (std::vector<Setting>& settings, std::string& error);

    /** Applies the settings in order. False with a one-line reason when a SOFA file is refused (the processor then
        holds the failed load, as the plug-in would). warnings receives what the plug-in would silently accept:
        a restored state whose SOFA file did not load. */
    static bool apply (const std::vector<Setting>& settings, VellicorAudioProcessor& processor, std::string& error,
                       std::vector<std::string>& warnings);

    /** "SOFA loaded: PATH, Sampling freq: R Hz[ (resampled to S Hz[, T Hz])], Filter size: N samples[ (cut to
        51200)]" while the processor uses a loaded SOFA file; empty otherwise. renderRates: the rates of the files
        to render; those that differ from the file's (more than 0.1 %) are named as the rates it is resampled to. */
    static std::string sofaReport (const VellicorAudioProcessor& processor, const std::vector<double>& renderRates);

    /** The sample rate of the SOFA file in use, 0 when the built-in set is used. */
    static int sofaRateInUse (const VellicorAudioProcessor& processor);
};
