// The OSC head tracker's actions [any non-audio thread]: settings, recentre, status. The receiver runs on its own
// thread (tracker/HeadTrackerReceiver) and reaches the audio thread only through headTrackerFeed's atomics.

#include "processor/PluginProcessor.h"

void VellicorAudioProcessor::TrackerToFeed::headTrackerOrientation (bool active, const HeadOrientation& o) noexcept
{
    feed.yaw = o.yaw;
    feed.pitch = o.pitch;
    feed.roll = o.roll;
    feed.active = active;   // last: a reader that sees it active sees the values above
}

void VellicorAudioProcessor::setHeadTrackerSettings (const HeadTrackerSettings& settings)
{
    const std::lock_guard<std::mutex> guard (trackerLock);
    trackerSettings = settings;
    if (trackerReceiver != nullptr)
        trackerReceiver->apply (settings);
}

HeadTrackerSettings VellicorAudioProcessor::headTrackerSettings() const
{
    const std::lock_guard<std::mutex> guard (trackerLock);
    return trackerSettings;
}

void VellicorAudioProcessor::recentreHeadTracker()
{
    const std::lock_guard<std::mutex> guard (trackerLock);
    if (trackerReceiver != nullptr)
        trackerReceiver->recentre();
}

juce::String VellicorAudioProcessor::headTrackerStatus() const
{
    const std::lock_guard<std::mutex> guard (trackerLock);
    return trackerReceiver != nullptr ? juce::String (trackerReceiver->statusText()) : juce::String ("Off");
}

void VellicorAudioProcessor::enableHeadTrackerReceiver()
{
    const std::lock_guard<std::mutex> guard (trackerLock);
    if (trackerReceiver == nullptr)
    {
        trackerReceiver = std::make_unique<HeadTrackerReceiver> (trackerToFeed);
        trackerReceiver->apply (trackerSettings);
    }
}
