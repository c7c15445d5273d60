#include "editor/KnobSlider.h"

double KnobSlider::endlessPosition (double q) noexcept
{
    if (! std::isfinite (q))
        return 0.0;

    if (q > 1.0)
        q -= std::ceil (q - 1.0); // while q > 1, subtract 1
    if (q > -0.1 && q < 0.0)
        return 0.0;

    if (q < -0.1)
        q += 0.1;
    if (q < 0.0)
        q += std::ceil (-q); // while q < 0, add 1
    return q;
}

bool KnobSlider::isEndless() const { return static_cast<bool> (getProperties()["endless"]); }

void KnobSlider::mouseDown (const juce::MouseEvent& e)
{
    positionAtMouseDown = valueToProportionOfLength (getValue());
    mouseYAtMouseDown = e.position.y;

    // The conditions under which the framework starts a drag (not the modifier click that resets to the
    // double-click value; these knobs have no popup menu), and only for the vertical-drag rotary style.
    const auto resetClick = isDoubleClickReturnEnabled()
                            && e.mods.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier);
    endlessDrag = isEndless() && isEnabled() && getSliderStyle() == RotaryVerticalDrag
                  && ! resetClick && getMaximum() > getMinimum();

    juce::Slider::mouseDown (e);
}

void KnobSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! endlessDrag || e.mods.testFlags (juce::ModifierKeys::ctrlAltCommandModifiers))
    {
        juce::Slider::mouseDrag (e);
        return;
    }

    const auto q = positionAtMouseDown + (double) (mouseYAtMouseDown - e.position.y) / (double) getMouseDragSensitivity();
    setValue (snapValue (proportionOfLengthToValue (endlessPosition (q)), absoluteDrag), juce::sendNotificationSync);
}

juce::Label* KnobSlider::valueBox() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}

void KnobSlider::editValueBoxOnDoubleClick()
{
    // The framework makes the box editable on a single click; a stray click beside a knob then opens an editor.
    if (auto* box = valueBox(); box != nullptr && box->isEditable())
        box->setEditable (false, true, false);
}

void KnobSlider::enablementChanged()
{
    juce::Slider::enablementChanged();
    editValueBoxOnDoubleClick();
}

void KnobSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();
    editValueBoxOnDoubleClick();
}
