// The actions a user or a host takes on the processor, each written once. They run on any non-audio thread (the
// editor's message thread, the host's state thread, the command-line tool's thread); the audio thread picks their
// results up through atomics and the flags raised last.

#include "processor/PluginProcessor.h"

bool VellicorAudioProcessor::loadSofaFile (const juce::String& path)
{
    const std::lock_guard<std::mutex> loading (sofaLoadLock);

    // An empty path loads too: the load fails, which empties the renderer's set.
    const bool loaded = renderer.loadSofa (path.toRawUTF8()) == 0;

    SofaStatus outcome;
    outcome.loaded = loaded;
    outcome.fileSampleRate = loaded ? renderer.sofaSampleRate() : 0;
    outcome.irLength = loaded ? renderer.sofaIrLength() : 0;
    outcome.failureReason = loaded ? std::string() : renderer.hrirSet.sofaFailureReason();
    outcome.trackingNote = loaded ? renderer.hrirSet.sofaTrackingNote() : std::string();

    {
        const std::lock_guard<std::mutex> publishing (statusLock);
        sofaPath = path;
        loadOutcome = std::move (outcome);
    }

    sofaLoaded = loaded;
    return loaded;
}

void VellicorAudioProcessor::setHrirSource (int source)
{
    hrirType = source;
    hrirChanged = true;   // last: the audio thread reads the values above after taking the flag
}

bool VellicorAudioProcessor::chooseSofa (const juce::String& path)
{
    const bool loaded = loadSofaFile (path);
    setHrirSource (static_cast<int> (HrirSource::sofa));
    return loaded;
}

void VellicorAudioProcessor::clearSofa()
{
    loadSofaFile ({});
    setHrirSource (static_cast<int> (HrirSource::builtIn));
}

void VellicorAudioProcessor::setInputLayout (int index)
{
    // Stored before the flag: the audio thread reads the value only after it takes the flag.
    if (inputConfig.exchange (index) != index)
        layoutChanged = true;
}

void VellicorAudioProcessor::setBassBoost (int index)
{
    bassBoostIndex = index;
    bassBoostGain = Parameters::bassBoostAmount (index);
}

void VellicorAudioProcessor::setHrirEq (int index)
{
    const std::lock_guard<std::mutex> loading (sofaLoadLock);
    const auto choice = static_cast<int> (index == static_cast<int> (HrirEq::off) ? HrirEq::off : HrirEq::diffuseField);
    if (hrirEq.exchange (choice) == choice)
        return;   // nothing to prepare again: a state that repeats the choice changes nothing
    if (renderer.setHrirEq (choice) != 0)
    {
        // Out of memory while preparing the set again: the reader is empty, as after a failed load.
        const std::lock_guard<std::mutex> publishing (statusLock);
        loadOutcome = SofaStatus();
        loadOutcome.failureReason = renderer.hrirSet.sofaFailureReason();
        sofaLoaded = false;
    }
    else
    {
        publishTrackingNote();
    }
    hrirChanged = true;   // last: the audio thread takes the new set after taking the flag
}

void VellicorAudioProcessor::publishTrackingNote()
{
    // The set is made again for a new EQ or rate, and the note may change with its length.
    auto note = sofaLoaded.load() ? renderer.hrirSet.sofaTrackingNote() : std::string();
    const std::lock_guard<std::mutex> publishing (statusLock);
    loadOutcome.trackingNote = std::move (note);
}

void VellicorAudioProcessor::setLfeMode (int index)
{
    const int mode = index >= 0 && index < Parameters::lfeChoices ? index : LfeMonitor::rear;
    lfeMode = mode;
    renderer.setLfeMode (mode);
}

SofaStatus VellicorAudioProcessor::sofaStatus() const
{
    SofaStatus status;

    {
        const std::lock_guard<std::mutex> reading (statusLock);
        status = loadOutcome;
        status.path = sofaPath;
    }

    status.source = hrirSource();
    return status;
}
