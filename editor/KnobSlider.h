#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/**
    A rotary slider that also understands the component property "endless": while it is true, a vertical drag
    does not stop at the ends of the range. Up past the top it continues from the bottom at once; down past the
    bottom it holds at the bottom for a tenth of the range, then continues from just below the top. The framework's
    slider has no such mode, so this class applies the rule to absolute drags; wheel, double-click, typed values
    and drags with a velocity-mode modifier keep the framework's behaviour.

    The value box below the knob opens for typing on a double-click (a single click or a drag on it does nothing),
    whatever the framework resets when the knob is enabled again or its look-and-feel changes. The slider's
    tooltip is also the value box's.

    [message thread]
*/
class KnobSlider : public juce::Slider
{
public:
    /** Position the endless drag gives for a drag position q (the position at mouse-down plus the upward travel
        divided by the drag sensitivity). */
    static double endlessPosition (double q) noexcept;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void enablementChanged() override;
    void lookAndFeelChanged() override;

    /** The label that shows the value; null without a text box. */
    juce::Label* valueBox() const;

private:
    void editValueBoxOnDoubleClick();

    bool isEndless() const;

    bool endlessDrag = false;
    double positionAtMouseDown = 0.0;
    float mouseYAtMouseDown = 0.0f;
};
