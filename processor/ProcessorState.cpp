// The saved state: an XML element "Root" with one child per setting, each holding its value as text, inside the
// framework's binary wrapping. Runs on the host's state thread; the audio thread picks the changes up through
// layoutChanged and hrirChanged at its next block. A new setting is one more row of stateElements: states
// without its element leave it as it is, and older versions skip elements they do not know.

#include "processor/PluginProcessor.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace
{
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

    // juce::String::getFloatValue, except that an exponent of more than four digits is read as 9999: the
    // framework's reader accumulates exponent digits in an int, which overflows (undefined behaviour) on damaged
    // texts. Any exponent that long already means infinity or zero, so the value is the same.
    float readFloatBoundedExponent (const juce::String& text)
    {
        auto p = text.getCharPointer().findEndOfWhitespace();
        auto start = p;

        if (*p == '-' || *p == '+')
            ++p;

        while (p.isDigit())
            ++p;

        if (*p == '.')
            for (++p; p.isDigit(); ++p) {}

        if (*p != 'e' && *p != 'E')
            return text.getFloatValue();

        auto exponentSign = p + 1;
        auto digits = (*exponentSign == '-' || *exponentSign == '+') ? exponentSign + 1 : exponentSign;

        while (*digits == '0')
            ++digits;

        auto end = digits;
        int count = 0;

        for (; end.isDigit(); ++end)
            ++count;

        if (count <= 4)
            return text.getFloatValue();

        return (juce::String (start, digits) + "9999").getFloatValue();
    }

    // A negative zero keeps its sign: it is written as "-0", which the framework's reader takes as +0, and a state
    // that is read back must write the same text again.
    float readFloat (const juce::String& text)
    {
        const float value = readFloatBoundedExponent (text);
        return value == 0.0f && *text.getCharPointer().findEndOfWhitespace() == '-' ? -0.0f : value;
    }

    int readFloatTruncated (const juce::String& text) { return truncatedToInt (readFloat (text)); }

    // The framework's XML reader loops forever on a processing instruction followed by text inside an element,
    // expands DTD entities without bound, and reads past the end of its text on malformed UTF-8. A state this
    // processor writes holds none of these, so a block that does is one that cannot be read.
    bool isSafeToParse (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 8)
            return true;   // the framework rejects it without parsing

        const auto* text = static_cast<const char*> (data) + 8;
        const int length = juce::jmin (sizeInBytes - 8,
                                       static_cast<int> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (data) + 4)));

        if (length <= 0)
            return true;

        if (! juce::CharPointer_UTF8::isValidString (text, length))
            return false;

        std::string_view view (text, static_cast<size_t> (length));
        view = view.substr (0, view.find ('\0'));

        // The declaration is the only processing instruction allowed, and only at the start.
        const auto first = view.find_first_not_of (" \t\r\n");

        if (first != std::string_view::npos && view.compare (first, 2, "<?") == 0)
        {
            const auto end = view.find ("?>", first + 2);
            view = end == std::string_view::npos ? std::string_view() : view.substr (end + 2);
        }

        if (view.find ("<?") != std::string_view::npos)
            return false;

        // Markup declarations ("<!DOCTYPE", "<!ENTITY", ...); comments and CDATA sections are fine.
        for (auto at = view.find ("<!"); at != std::string_view::npos; at = view.find ("<!", at + 2))
            if (view.compare (at, 4, "<!--") != 0 && view.compare (at, 9, "<![CDATA[") != 0)
                return false;

        return true;
    }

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

    using Processor = VellicorAudioProcessor;

    // Added after the first nine; a state without it means the default, Diffuse-field.
    constexpr const char* hrirEqElement = "idxHrirEq";

    // The OSC head tracker's settings, one element each; a state without them means off, port 9000, 127.0.0.1
    // only and no inverts. A port outside 1..65535 is the default port.
    template <typename Change>
    void changeTracker (Processor& p, Change change)
    {
        auto settings = p.headTrackerSettings();
        change (settings);
        p.setHeadTrackerSettings (settings);
    }

    juce::String flag (bool value) { return value ? "1" : "0"; }
    bool readFlag (const juce::String& text) { return readInteger (text) != 0; }

    struct StateElement
    {
        const char* name;
        juce::String (*write) (const Processor&);
        void (*read) (Processor&, const juce::String&);
    };

    // Written in this order; read by name (any letter case), the first row that matches wins.
    const StateElement stateElements[] {
        { "Angle",
          [] (const Processor& p) { return juce::String (p.angleValue.load()); },
          [] (Processor& p, const juce::String& t) { p.setParameter (Parameters::angle, readFloat (t)); } },
        { "Width",
          [] (const Processor& p) { return juce::String (p.widthValue.load()); },
          [] (Processor& p, const juce::String& t) { p.setParameter (Parameters::width, readFloat (t)); } },
        { "Gain",
          [] (const Processor& p) { return juce::String (p.gainValue.load()); },
          [] (Processor& p, const juce::String& t) { p.setParameter (Parameters::gain, readFloat (t)); } },
        { "idxInputConfig",
          [] (const Processor& p) { return juce::String (p.inputConfig.load()); },
          [] (Processor& p, const juce::String& t) { p.setInputLayout (readFloatTruncated (t)); } },
        { "idxBassBoost",
          [] (const Processor& p) { return juce::String (p.bassBoostIndex.load()); },
          [] (Processor& p, const juce::String& t) { p.setBassBoost (readFloatTruncated (t)); } },
        { "idxGUI",
          [] (const Processor& p) { return juce::String (p.idxGUI.load()); },
          [] (Processor& p, const juce::String& t) { p.idxGUI = readFloatTruncated (t); } },
        { "SofaPresetName",
          [] (const Processor& p) { return p.sofaStatus().path; },
          // An empty path is loaded too: the load fails, empties the set and sofaLoaded ends false.
          [] (Processor& p, const juce::String& t) { p.loadSofaFile (t); } },
        { "idxHrirType",
          [] (const Processor& p) { return juce::String (p.hrirType.load()); },
          [] (Processor& p, const juce::String& t) { p.setHrirSource (readInteger (t)); } },
        { "lockWidth",
          [] (const Processor& p) { return juce::String (p.lockWidth.load()); },
          [] (Processor& p, const juce::String& t) { p.lockWidth = readInteger (t); } },
        { hrirEqElement,
          [] (const Processor& p) { return juce::String (p.hrirEq.load()); },
          [] (Processor& p, const juce::String& t) { p.setHrirEq (readFloatTruncated (t)); } },
        { "idxLfe",
          [] (const Processor& p) { return juce::String (p.lfeMode.load()); },
          [] (Processor& p, const juce::String& t) { p.setLfeMode (readFloatTruncated (t)); } },
        { "Yaw",
          [] (const Processor& p) { return juce::String (p.yawValue.load()); },
          [] (Processor& p, const juce::String& t) { p.setParameter (Parameters::yaw, readFloat (t)); } },
        { "Pitch",
          [] (const Processor& p) { return juce::String (p.pitchValue.load()); },
          [] (Processor& p, const juce::String& t) { p.setParameter (Parameters::pitch, readFloat (t)); } },
        { "Roll",
          [] (const Processor& p) { return juce::String (p.rollValue.load()); },
          [] (Processor& p, const juce::String& t) { p.setParameter (Parameters::roll, readFloat (t)); } },
        { "oscPort",
          [] (const Processor& p) { return juce::String (p.headTrackerSettings().port); },
          [] (Processor& p, const juce::String& t) {
              const int port = readInteger (t);
              changeTracker (p, [port] (auto& s) { s.port = port >= 1 && port <= 65535 ? port : HeadTrackerSettings::defaultPort; });
          } },
        { "oscNetwork",
          [] (const Processor& p) { return flag (p.headTrackerSettings().acceptFromNetwork); },
          [] (Processor& p, const juce::String& t) { changeTracker (p, [&t] (auto& s) { s.acceptFromNetwork = readFlag (t); }); } },
        { "oscInvertYaw",
          [] (const Processor& p) { return flag (p.headTrackerSettings().inverts.yaw); },
          [] (Processor& p, const juce::String& t) { changeTracker (p, [&t] (auto& s) { s.inverts.yaw = readFlag (t); }); } },
        { "oscInvertPitch",
          [] (const Processor& p) { return flag (p.headTrackerSettings().inverts.pitch); },
          [] (Processor& p, const juce::String& t) { changeTracker (p, [&t] (auto& s) { s.inverts.pitch = readFlag (t); }); } },
        { "oscInvertRoll",
          [] (const Processor& p) { return flag (p.headTrackerSettings().inverts.roll); },
          [] (Processor& p, const juce::String& t) { changeTracker (p, [&t] (auto& s) { s.inverts.roll = readFlag (t); }); } },
        // Last, so that the port is opened once, with the state's own port and network choice.
        { "oscOn",
          [] (const Processor& p) { return flag (p.headTrackerSettings().on); },
          [] (Processor& p, const juce::String& t) { changeTracker (p, [&t] (auto& s) { s.on = readFlag (t); }); } },
    };

    void applyElement (Processor& processor, const juce::XmlElement& element)
    {
        const auto& tag = element.getTagName();

        for (const auto& row : stateElements)
        {
            if (tag.equalsIgnoreCase (row.name))
            {
                row.read (processor, element.getAllSubText());
                return;
            }
        }
    }
}

void VellicorAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::XmlElement root ("Root");

    for (const auto& row : stateElements)
        root.createNewChildElement (row.name)->addTextElement (row.write (*this));

    copyXmlToBinary (root, destData);
}

void VellicorAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || ! isSafeToParse (data, sizeInBytes))
        return;

    auto document = getXmlFromBinary (data, sizeInBytes);

    if (document == nullptr)
        return;

    // The HRIR EQ first, so that a SOFA file in the state is prepared once, with the state's own choice.
    int eq = static_cast<int> (HrirEq::diffuseField);
    for (auto* element : document->getChildIterator())
        if (element->getTagName().equalsIgnoreCase (hrirEqElement))
        {
            eq = readFloatTruncated (element->getAllSubText());
            break;
        }
    setHrirEq (eq);
    // Projects saved before the LFE choice existed rendered it as a rear source; an element below overrides this.
    setLfeMode (Parameters::lfeForStatesWithoutIt);
    // Projects saved before head tracking existed listened straight ahead.
    for (const int index : { Parameters::yaw, Parameters::pitch, Parameters::roll })
        setParameter (index, Parameters::info[index].defaultValue);
    setHeadTrackerSettings (HeadTrackerSettings {});

    for (auto* element : document->getChildIterator())
        applyElement (*this, *element);

    document.reset();
    guiNeedsUpdate = true;
}
