// The saved state: an XML element "Root" with nine children, each holding its value as text, inside the
// framework's binary wrapping. Runs on the host's state thread; the audio thread picks the changes up through
// layoutChanged and hrirChanged at its next block.

#include "processor/PluginProcessor.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace
{
    enum class StateElement { angle, width, gain, inputConfig, bassBoost, gui, sofaPath, hrirType, lockWidth, other };

    // Written in this order; read by name in this order, the first match (any letter case) wins.
    constexpr const char* stateElementNames[] { "Angle",  "Width",          "Gain",        "idxInputConfig", "idxBassBoost",
                                                "idxGUI", "SofaPresetName", "idxHrirType", "lockWidth" };

    StateElement elementKind (const juce::XmlElement& element)
    {
        const auto& tag = element.getTagName();

        for (int i = 0; i < static_cast<int> (std::size (stateElementNames)); ++i)
            if (tag.equalsIgnoreCase (stateElementNames[i]))
                return static_cast<StateElement> (i);

        return StateElement::other;
    }

    // The float's fraction dropped; values beyond the int range (damaged states) saturate instead of overflowing.
    int truncatedToInt (float value) noexcept
    {
        if (std::isnan (value))
            return 0;

        if (value >= 2147483648.0f)
            return INT_MAX;

        if (value < -2147483648.0f)
            return INT_MIN;

        return static_cast<int> (value);
    }

    int readFloatTruncated (const juce::String& text) { return truncatedToInt (text.getFloatValue()); }

    // The leading decimal integer as juce::String::getIntValue reads it (white space, sign, digits; 0 when there is
    // none), saturating where a damaged text has more digits than an int holds.
    int readInteger (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        const bool negative = *p == '-';

        if (*p == '-' || *p == '+')
            ++p;

        int64_t magnitude = 0;

        for (; p.isDigit(); ++p)
            magnitude = juce::jmin (magnitude * 10 + static_cast<int64_t> (*p - '0'), int64_t (INT_MAX) + 1);

        const int64_t value = negative ? -magnitude : magnitude;
        return static_cast<int> (juce::jlimit (int64_t (INT_MIN), int64_t (INT_MAX), value));
    }

    void applyElement (VellicorAudioProcessor& processor, const juce::XmlElement& element)
    {
        const auto kind = elementKind (element);

        if (kind == StateElement::other)
            return;

        const auto text = element.getAllSubText();

        switch (kind)
        {
            case StateElement::angle: processor.setParameter (VellicorAudioProcessor::angleParameter, text.getFloatValue()); break;
            case StateElement::width: processor.setParameter (VellicorAudioProcessor::widthParameter, text.getFloatValue()); break;
            case StateElement::gain: processor.setParameter (VellicorAudioProcessor::gainParameter, text.getFloatValue()); break;

            case StateElement::inputConfig:
            {
                const int index = readFloatTruncated (text);

                // Stored before the flag: the audio thread reads the value only after it takes the flag.
                if (processor.inputConfig.exchange (index) != index)
                    processor.layoutChanged = true;

                break;
            }

            case StateElement::bassBoost:
            {
                const int index = readFloatTruncated (text);
                processor.bassBoostIndex = index;
                processor.bassBoostGain = VellicorAudioProcessor::bassBoostAmount (index);
                break;
            }

            case StateElement::gui: processor.idxGUI = readFloatTruncated (text); break;

            case StateElement::sofaPath:
                // An empty path is loaded too: the load fails, empties the reader and sofaLoaded ends false.
                processor.sofaPath = text;
                processor.sofaLoaded = processor.renderer.loadSofa (text.toRawUTF8()) == 0;
                break;

            case StateElement::hrirType:
                processor.hrirType = readInteger (text);
                processor.hrirChanged = true;
                break;

            case StateElement::lockWidth: processor.lockWidth = readInteger (text); break;
            case StateElement::other: break;
        }
    }
}

void VellicorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("Root");
    const juce::String texts[] { juce::String (angleValue.load()),
                                 juce::String (widthValue.load()),
                                 juce::String (gainValue.load()),
                                 juce::String (inputConfig.load()),
                                 juce::String (bassBoostIndex.load()),
                                 juce::String (idxGUI.load()),
                                 sofaPath,
                                 juce::String (hrirType.load()),
                                 juce::String (lockWidth.load()) };

    for (size_t i = 0; i < std::size (stateElementNames); ++i)
        root.createNewChildElement (stateElementNames[i])->addTextElement (texts[i]);

    copyXmlToBinary (root, destData);
}

void VellicorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr)
        return;

    auto document = getXmlFromBinary (data, sizeInBytes);

    if (document == nullptr)
        return;

    for (auto* element : document->getChildIterator())
        applyElement (*this, *element);

    document.reset();
    guiNeedsUpdate = true;
}
