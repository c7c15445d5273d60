#pragma once

#include "processor/ParameterText.h"

#include <juce_audio_processors/juce_audio_processors.h>

/**
    One of the host parameters as hosts see it: the value stays the processor's normalised 0..1 (read and written
    through its getParameter / setParameter, so stored projects and automation are unchanged), while the texts are
    in units ("45°", "45 %", "−10.0 dB", "−30°") for any value a host asks about, and typed texts are read back.

    The identifier is the processor's parameter ID ("angle", "width", "gain", "yaw", "pitch", "roll"): hosts derive
    their parameter numbers (VST3) and symbols (LV2) from it, as they did before these objects existed.

    [any thread] getValue(), setValue() as the processor's parameter calls; the text calls allocate, so hosts call
    them off the audio thread.
*/
class HostParameter : public juce::AudioProcessorParameterWithID
{
public:
    HostParameter (juce::AudioProcessor& processorToUse, int indexInProcessor)
        : juce::AudioProcessorParameterWithID (juce::ParameterID (processorToUse.getParameterID (indexInProcessor), 1),
                                               processorToUse.getParameterName (indexInProcessor)),
          owner (processorToUse), index (indexInProcessor), kind (static_cast<ParameterText::Kind> (indexInProcessor))
    {
    }

    float getValue() const override { return owner.getParameter (index); }
    void setValue (float newValue) override { owner.setParameter (index, newValue); }
    float getDefaultValue() const override { return owner.getParameterDefaultValue (index); }
    juce::String getName (int maximumStringLength) const override { return name.substring (0, maximumStringLength); }
    /** The unit is part of the text, so that hosts that show no label still show it. */
    juce::String getLabel() const override { return {}; }
    juce::String getText (float value, int maximumStringLength) const override
    {
        return ParameterText::textForValue (kind, value).substring (0, maximumStringLength);
    }
    /** A text without a number keeps the current value. */
    float getValueForText (const juce::String& text) const override
    {
        return ParameterText::valueForText (kind, text).value_or (getValue());
    }

private:
    juce::AudioProcessor& owner;
    const int index;
    const ParameterText::Kind kind;
};
