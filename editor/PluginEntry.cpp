// The plug-in's entry point: every format wrapper creates its processor here. The processor itself is headless;
// the instance a host gets also makes the editor and may open the head tracker's OSC port.

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

namespace
{
class OrvalinthPlugin final : public VellicorAudioProcessor
{
public:
    OrvalinthPlugin() { enableHeadTrackerReceiver(); }
    juce::AudioProcessorEditor* createEditor() override { return new VellicorAudioProcessorEditor (*this); }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new OrvalinthPlugin();
}
