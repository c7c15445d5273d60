#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VellicorAudioProcessor;

/**
    Base of the spat view: a component that keeps the processor it works on. Lays out nothing.
    [message thread]
*/
class Pad : public juce::Component
{
public:
    explicit Pad (VellicorAudioProcessor& processorToUse);
    void resized() override;

protected:
    VellicorAudioProcessor& processor;
};

/**
    The 300 x 300 circular view over the skin's dial: a luminous band on the rim, centred on the Angle direction
    (0 = straight up, clockwise on screen) and as wide as Width asks (a 0.1 radian sliver at Width 0, the whole ring
    from Width 0.9). A press or drag sets Angle to the mouse's direction from the centre and, unless Width is locked,
    Width to one minus its distance from the centre (in half-sizes of the view).

    The control point (padX, padY) is a fraction of the view's size, y growing downwards; the main editor sets it
    from the parameters: with d = pi/2 - 2 pi Angle, padX = (cos d (1 - Width) + 1) / 2 and
    padY = (1 - sin d (1 - Width)) / 2.

    [message thread] Everything, including the parameter calls to the processor (which are safe from any thread).
*/
class Spat : public Pad, public juce::SettableTooltipClient
{
public:
    explicit Spat (VellicorAudioProcessor& processorToUse);

    /** Begins the Width and Angle gestures, then takes the position as a drag does. */
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    /** Ends the Width and Angle gestures. */
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Takes the processor's current yaw (VellicorAudioProcessor::headOrientation) and repaints when it moved; the
        editor's timer calls it. */
    void followHead();

    /** Band outline: outer ellipse (21, 21, 258, 258), inner edge at 0.935 of it. */
    static constexpr float bandBounds[4] { 21.0f, 21.0f, 258.0f, 258.0f };
    static constexpr float bandInnerProportion = 0.935f;

    float padX = 0.5f;
    float padY = 0.5f;
    bool widthLocked = false;
    float headYaw = 0.0f;   // degrees, clockwise on screen, as drawn
    juce::Path arcPath;

private:
    void takeMousePosition (juce::Point<float> position);
};
