/*
 * Turns command-line settings into processor calls in two passes. resolve() runs without a
 * processor: it makes paths absolute and loads and checks each saved state. apply() then replays
 * the settings in order on one processor. sofaRateInUse() and sofaReport() read the processor's
 * SOFA status afterwards to tell which HRIR set is in use and at what rates.
 */
#include "cli/ProcessorSetup.h"

#include "processor/PluginProcessor.h"
#include "renderer/HrirResampling.h"

#include <algorithm>
#include <cmath>

namespace
{
// An empty failure reason falls back to a generic one, so a message never ends in a bare colon.
std::string sofaReason (const SofaStatus& status)
{
    return status.failureReason.empty() ? std::string ("not a usable SOFA file") : status.failureReason;
}
} // namespace

bool ProcessorSetup::resolve (std::vector<Setting>& settings, std::string& error)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (auto& s : settings)
    {
        if (s.kind != Setting::Kind::sofa && s.kind != Setting::Kind::state)
            continue;
        // Paths of both SOFA and state settings are resolved against the working directory and
        // stored back in full.
        const auto file = cwd.getChildFile (juce::String::fromUTF8 (s.path.c_str()));
        s.path = file.getFullPathName().toStdString();
        if (s.kind != Setting::Kind::state)
            continue;

        juce::MemoryBlock bytes;
        // A folder or an unreadable file fails here; exists() only picks the wording of the
        // reason.
        if (file.isDirectory() || ! file.loadFileAsData (bytes))
        {
            error = "cannot read state " + s.path + ": " + (file.exists() ? "unreadable" : "no such file");
            // Stops at the first bad state; the paths of settings before it have already been
            // rewritten.
            return false;
        }
        // Parsed only to check that it is a saved state; the bytes are kept as they were read, not
        // the parsed tree.
        if (juce::AudioProcessor::getXmlFromBinary (bytes.getData(), (int) bytes.getSize()) == nullptr)
        {
            error = "cannot read state " + s.path + ": not a saved plug-in state";
            return false;
        }
        s.stateBytes.assign (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    return true;
}

bool ProcessorSetup::apply (const std::vector<Setting>& settings, VellicorAudioProcessor& processor,
                            std::string& error, std::vector<std::string>& warnings)
{
    // Order matters: a later setting overrides an earlier one on the same value, and a state
    // replaces whatever came before it.
    for (const auto& s : settings)
    {
        switch (s.kind)
        {
            case Setting::Kind::parameter:
                processor.setParameter (s.index, s.value);
                break;
            case Setting::Kind::bass:
                processor.setBassBoost (s.index);
                break;
            case Setting::Kind::hrirEq:
                processor.setHrirEq (s.index);
                break;
            case Setting::Kind::lfe:
                processor.setLfeMode (s.index);
                break;
            case Setting::Kind::layout:
                processor.setInputLayout (s.index);
                break;
            // A refused SOFA file stops the loop at once, and the settings after it are not
            // applied.
            case Setting::Kind::sofa:
                if (! processor.chooseSofa (juce::String::fromUTF8 (s.path.c_str())))
                {
                    error = "cannot load SOFA file " + s.path + ": " + sofaReason (processor.sofaStatus());
                    return false;
                }
                break;
            case Setting::Kind::state:
            {
                processor.setStateInformation (s.stateBytes.data(), (int) s.stateBytes.size());
                const auto status = processor.sofaStatus();
                // A state may name a SOFA file that no longer loads; that becomes a warning, not
                // an error, and the render goes on.
                if (status.source == HrirSource::sofa && ! status.loaded)
                    warnings.push_back ("the SOFA file of state " + s.path + " did not load ("
                                        + status.path.toStdString() + ": " + sofaReason (status)
                                        + "); the built-in HRIRs are used, as in the plug-in");
                break;
            }
        }
    }
    return true;
}

int ProcessorSetup::sofaRateInUse (const VellicorAudioProcessor& processor)
{
    const auto status = processor.sofaStatus();
    // Also 0 when a SOFA source is chosen but failed to load.
    return status.source == HrirSource::sofa && status.loaded ? status.fileSampleRate : 0;
}

std::string ProcessorSetup::sofaReport (const VellicorAudioProcessor& processor, const std::vector<double>& renderRates)
{
    const auto status = processor.sofaStatus();
    if (status.source != HrirSource::sofa || ! status.loaded)
        return {};
    const int fileRate = status.fileSampleRate;

    // Each file renders at its own rate; the set is resampled for every rate that is not the SOFA file's.
    std::vector<long long> targets;
    // Rates are rounded to whole hertz, listed once each and sorted: a 48000 Hz file with renders
    // at 96000, 44100, 48000 and 44100 gives " (resampled to 44100 Hz, 96000 Hz)".
    for (double rate : renderRates)
        if (! HrirResampling::sameRate (rate, fileRate)
            && std::find (targets.begin(), targets.end(), std::llround (rate)) == targets.end())
            targets.push_back (std::llround (rate));
    std::sort (targets.begin(), targets.end());
    std::string resampled;
    for (size_t i = 0; i < targets.size(); ++i)
        resampled += (i == 0 ? " (resampled to " : ", ") + std::to_string (targets[i]) + " Hz";
    if (! resampled.empty())
        resampled += ")";

    // The cut note appears only when the status says the responses were shortened.
    return "SOFA loaded: " + status.path.toStdString() + ", Sampling freq: " + std::to_string (fileRate) + " Hz"
           + resampled + ", Filter size: " + std::to_string (status.irLength) + " samples"
           + (status.isCut() ? " (cut to " + std::to_string (Parameters::longestResponse) + ")" : "");
}
