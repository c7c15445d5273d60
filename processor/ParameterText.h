#pragma once

#include "processor/Parameters.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <optional>

/**
    What people read and type for the six parameters, in their units: Angle 0..360 degrees ("45°", clockwise,
    90 = right), Width 0..100 % ("45 %"), Gain -90..+10 dB ("−10.0 dB", with the typographic minus), Yaw and Roll
    -180..180 degrees, Pitch -90..90 degrees ("−30°"). The stored values stay normalised 0..1; these functions only
    convert.

    Reading a typed text takes its first number: spaces, a leading '+', the typographic minus and a decimal comma are
    accepted, and any unit after the number is ignored. Angles outside 0..360 turn round the circle, and so do yaws
    and rolls outside -180..180 (270 -> -90); widths, gains and pitches are held to their ranges. A text without a
    number gives nothing (std::nullopt), so the caller keeps its value.

    [any thread] Pure functions; they allocate (strings), so never on the audio thread.
*/
namespace ParameterText
{
constexpr double fullTurnDegrees = Parameters::info[Parameters::angle].displayMaximum;
constexpr double widthPercent = Parameters::info[Parameters::width].displayMaximum;
constexpr double gainMinDecibels = Parameters::info[Parameters::gain].displayMinimum;
constexpr double gainMaxDecibels = Parameters::info[Parameters::gain].displayMaximum;

inline const juce::String degreeSign { juce::CharPointer_UTF8 ("\xc2\xb0") };
inline const juce::String minusSign { juce::CharPointer_UTF8 ("\xe2\x88\x92") };

/** The first number in a text, or nothing. */
inline std::optional<double> numberIn (const juce::String& text)
{
    auto t = text.replace (minusSign, "-").replaceCharacter (',', '.').trim();
    bool negative = false;

    while (t.startsWithChar ('+') || t.startsWithChar ('-'))
    {
        negative = negative != t.startsWithChar ('-');
        t = t.substring (1).trimStart();
    }

    const auto digits = t.initialSectionContainingOnly ("0123456789.");
    if (! digits.containsAnyOf ("0123456789"))
        return std::nullopt;

    const auto value = digits.getDoubleValue();
    return negative ? -value : value;
}

/** Degrees 0..360 for a typed angle; other angles are turned into the circle (-90 -> 270, 450 -> 90). */
inline std::optional<double> angleDegreesIn (const juce::String& text)
{
    auto degrees = numberIn (text);
    if (degrees && (*degrees < 0.0 || *degrees > fullTurnDegrees))
    {
        *degrees = std::fmod (*degrees, fullTurnDegrees);
        if (*degrees < 0.0)
            *degrees += fullTurnDegrees;
    }
    return degrees;
}

inline std::optional<double> widthPercentIn (const juce::String& text)
{
    const auto percent = numberIn (text);
    return percent ? std::optional<double> (juce::jlimit (0.0, widthPercent, *percent)) : std::nullopt;
}

inline std::optional<double> gainDecibelsIn (const juce::String& text)
{
    const auto decibels = numberIn (text);
    return decibels ? std::optional<double> (juce::jlimit (gainMinDecibels, gainMaxDecibels, *decibels)) : std::nullopt;
}

/** A number with the typographic minus for negative values. */
inline juce::String signedNumber (double value, int decimals)
{
    const auto text = decimals > 0 ? juce::String (std::abs (value), decimals) : juce::String (juce::roundToInt (std::abs (value)));
    const auto isZero = text.containsOnly ("0.");
    return (value < 0.0 && ! isZero ? minusSign : juce::String()) + text;
}

/** Degrees -180..180 for a typed yaw or roll; others are turned into that range (270 -> -90, -540 -> 180). */
inline std::optional<double> turnDegreesIn (const juce::String& text)
{
    auto degrees = numberIn (text);
    if (degrees && (*degrees < -fullTurnDegrees / 2 || *degrees > fullTurnDegrees / 2))
    {
        *degrees = std::fmod (*degrees + fullTurnDegrees / 2, fullTurnDegrees);
        *degrees += *degrees <= 0.0 ? fullTurnDegrees / 2 : -fullTurnDegrees / 2;
    }
    return degrees;
}

inline std::optional<double> pitchDegreesIn (const juce::String& text)
{
    const auto degrees = numberIn (text);
    const auto limit = Parameters::info[Parameters::pitch].displayMaximum;
    return degrees ? std::optional<double> (juce::jlimit (-limit, limit, *degrees)) : std::nullopt;
}

inline juce::String angleText (double degrees) { return signedNumber (degrees, 0) + degreeSign; }
inline juce::String widthText (double percent) { return signedNumber (percent, 0) + " %"; }
/** Gains above 0 dB carry a '+'. */
inline juce::String gainText (double decibels)
{
    const auto text = signedNumber (decibels, 1);
    return (decibels > 0.0 && text != "0.0" ? "+" : "") + text + " dB";
}

/** The host parameters, in the processor's order. */
enum class Kind { angle = 0, width = 1, gain = 2, yaw = 3, pitch = 4, roll = 5 };

/** A normalised value held to 0..1 (NaN as 0), as the renderer and the gain stage read it. */
inline double normalised (float value) { return std::isnan (value) ? 0.0 : juce::jlimit (0.0, 1.0, (double) value); }

/** What a host shows for a normalised value: "45°", "45 %", "−10.0 dB", "−30°". */
inline juce::String textForValue (Kind kind, float value)
{
    const auto v = normalised (value);
    switch (kind)
    {
        case Kind::angle: return angleText (v * fullTurnDegrees);
        case Kind::width: return widthText (v * widthPercent);
        case Kind::gain: return gainText (gainMinDecibels + v * (gainMaxDecibels - gainMinDecibels));
        case Kind::yaw:
        case Kind::pitch:
        case Kind::roll: return angleText (Parameters::orientationDegrees (static_cast<int> (kind), value));
    }
    return {};
}

/** The normalised value of a text a host's user typed; nothing when it holds no number. */
inline std::optional<float> valueForText (Kind kind, const juce::String& text)
{
    switch (kind)
    {
        case Kind::angle:
            if (const auto degrees = angleDegreesIn (text))
                return (float) (*degrees / fullTurnDegrees);
            break;
        case Kind::width:
            if (const auto percent = widthPercentIn (text))
                return (float) (*percent / widthPercent);
            break;
        case Kind::gain:
            if (const auto decibels = gainDecibelsIn (text))
                return (float) ((*decibels - gainMinDecibels) / (gainMaxDecibels - gainMinDecibels));
            break;
        case Kind::yaw:
        case Kind::roll:
            if (const auto degrees = turnDegreesIn (text))
                return Parameters::fromDisplay (static_cast<int> (kind), *degrees);
            break;
        case Kind::pitch:
            if (const auto degrees = pitchDegreesIn (text))
                return Parameters::fromDisplay (Parameters::pitch, *degrees);
            break;
    }
    return std::nullopt;
}
} // namespace ParameterText
