#include "cli/ProcessorSetup.h"

#include "processor/PluginProcessor.h"
#include "renderer/HrirResampling.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int longestResponse = 51200; // the renderer cuts longer responses

std::string sofaReason (VellicorAudioProcessor& processor)
{
    auto reason = processor.renderer.hrirSet.sofaFailureReason();
    return reason.empty() ? std::string ("not a usable SOFA file") : reason;
}
} // namespace

bool ProcessorSetup::resolve (std::vector<Setting>& settings, std::string& error)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (auto& s : settings)
    {
        if (s.kind != Setting::Kind::sofa && s.kind != Setting::Kind::state)
            continue;
        const auto file = cwd.getChildFile (juce::String::fromUTF8 (s.path.c_str()));
        s.path = file.getFullPathName().toStdString();
        if (s.kind != Setting::Kind::state)
            continue;

        juce::MemoryBlock bytes;
        if (file.isDirectory() || ! file.loadFileAsData (bytes))
        {
            error = "cannot read state " + s.path + ": " + (file.exists() ? "unreadable" : "no such file");
            return false;
        }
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
    for (const auto& s : settings)
    {
        switch (s.kind)
        {
            case Setting::Kind::angle:
                processor.setParameter (0, s.value);
                break;
            case Setting::Kind::width:
                processor.setParameter (1, s.value);
                break;
            case Setting::Kind::gain:
                processor.setParameter (2, s.value);
                break;
            case Setting::Kind::bass:
                processor.bassBoostIndex = s.index;
                processor.bassBoostGain = VellicorAudioProcessor::bassBoostAmount (s.index);
                break;
            case Setting::Kind::layout:
                if (processor.inputConfig != s.index)
                {
                    processor.inputConfig = s.index;
                    processor.layoutChanged = true;
                }
                break;
            case Setting::Kind::sofa:
            {
                processor.sofaPath = juce::String::fromUTF8 (s.path.c_str());
                processor.sofaLoaded = processor.renderer.loadSofa (s.path.c_str()) == 0;
                processor.hrirType = 1;
                processor.hrirChanged = true;
                if (! processor.sofaLoaded)
                {
                    error = "cannot load SOFA file " + s.path + ": " + sofaReason (processor);
                    return false;
                }
                break;
            }
            case Setting::Kind::state:
            {
                processor.setStateInformation (s.stateBytes.data(), (int) s.stateBytes.size());
                if (processor.hrirType == 1 && ! processor.sofaLoaded)
                    warnings.push_back ("the SOFA file of state " + s.path + " did not load ("
                                        + processor.sofaPath.toStdString() + ": " + sofaReason (processor)
                                        + "); the built-in HRIRs are used, as in the plug-in");
                break;
            }
        }
    }
    return true;
}

int ProcessorSetup::sofaRateInUse (VellicorAudioProcessor& processor)
{
    if (processor.hrirType != 1 || ! processor.sofaLoaded)
        return 0;
    return processor.renderer.sofaSampleRate();
}

std::string ProcessorSetup::sofaReport (VellicorAudioProcessor& processor, const std::vector<double>& renderRates)
{
    const int fileRate = sofaRateInUse (processor);
    if (fileRate == 0)
        return {};

    // Each file renders at its own rate; the set is resampled for every rate that is not the SOFA file's.
    std::vector<long long> targets;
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

    const int length = processor.renderer.sofaIrLength();
    return "SOFA loaded: " + processor.sofaPath.toStdString() + ", Sampling freq: " + std::to_string (fileRate) + " Hz"
           + resampled + ", Filter size: " + std::to_string (length)
           + " samples" + (length > longestResponse ? " (cut to 51200)" : "");
}
