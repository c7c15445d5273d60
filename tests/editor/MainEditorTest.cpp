// The main window: knobs (endless Angle drag, double-click values, gestures), skins, the Width lock, the gear and
// header buttons with their panels, host automation, and snapshots of the five skins.

#include "editor/EditorResources.h"
#include "support/EditorWindow.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using P = VellicorAudioProcessor;

// Maps the knob's bounds from its parent into editor coordinates and takes the centre of the part
// above the value box, so drags and clicks land on the dial rather than on the box.
juce::Point<float> knobCentre (const juce::Slider& knob, const juce::Component& editor)
{
    // The rotary part, above the 15-pixel value box.
    return editor.getLocalArea (knob.getParentComponent(), knob.getBounds().withTrimmedBottom (15)).toFloat().getCentre();
}

void setParameters (VellicorAudioProcessor& p, float angle, float width, float gain)
{
    // The values are normalized 0..1 parameters; the editor shows them as degrees, percent and dB.
    p.setParameter (P::angleParameter, angle);
    p.setParameter (P::widthParameter, width);
    p.setParameter (P::gainParameter, gain);
}
} // namespace

TEST (MainEditor, ShowsTheProcessorsValuesAtOpening)
{
    EditorWindow w ([] (VellicorAudioProcessor& p) { setParameters (p, 0.25f, 0.3f, 0.5f); });
    auto& e = *w.editor;

    EXPECT_EQ (e.getWidth(), 500);
    EXPECT_EQ (e.getHeight(), 380);
    // The parameters 0.25, 0.3 and 0.5 appear as 0.25 × 360 = 90 degrees, 0.3 × 100 = 30 % and 0.5
    // × 100 − 90 = −40 dB.
    EXPECT_DOUBLE_EQ (e.sliderAngle.getValue(), 90.0);
    EXPECT_DOUBLE_EQ (e.sliderWidth.getValue(), 30.0);
    EXPECT_DOUBLE_EQ (e.sliderGain.getValue(), -40.0);
    EXPECT_EQ (e.sliderAngle.getTextFromValue (90.0), juce::String (juce::CharPointer_UTF8 ("90\xc2\xb0")));
    EXPECT_EQ (e.sliderWidth.getTextFromValue (30.0), "30%");
    EXPECT_EQ (e.sliderGain.getTextFromValue (-40.0), "-40dB");
    // Angle a quarter turn: the pad lies right of the centre, (1 - Width) of the half-size away.
    EXPECT_NEAR (e.spat.padX, 0.5f + 0.35f, 1e-6f);
    // An angle of 90 has no vertical component, so padY stays at the centre.
    EXPECT_NEAR (e.spat.padY, 0.5f, 1e-6f);
    // The flag raised by the parameter changes has been cleared by the time the editor has taken
    // the values.
    EXPECT_FALSE (w.processor->guiNeedsUpdate.load());
    EXPECT_FALSE (e.optionsPanel.isVisible());
    EXPECT_FALSE (e.welcomePanel.isVisible());

    // Stacking, bottom to top, with both panels above everything and the tooltips above them.
    const juce::Component* expected[] { &e.sliderAngle, &e.spat, &e.sliderWidth, &e.sliderGain, &e.engrenage,
                                        &e.buttonWelcome, &e.buttonSwitchGUI, &e.buttonLockWidth, &e.optionsPanel,
                                        &e.welcomePanel, &e.tooltipWindow };
    // Exactly eleven children in this order; a control that is added or moved in the z-order fails
    // the check.
    ASSERT_EQ (e.getNumChildComponents(), 11);
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (e.getChildComponent (i), expected[i]) << "child " << i;
}

TEST (MainEditor, AngleKnobDragIsEndless)
{
    struct Case
    {
        float startDegrees, upwardPixels, expectedDegrees;
    };
    // The ordinary drag gives 72 degrees for 50 pixels, or 1.44 per pixel. So 25 pixels from 350
    // is 350 + 36 = 386, which shows as 26.
    const Case cases[] {
        { 350.0f, 25.0f, 26.0f },  // past the top: continues from 0 at once
        { 10.0f, -10.0f, 0.0f },   // below 0: held at 0 for a tenth of the range
        { 10.0f, -40.0f, 348.0f }, // then continues from just below 360
        { 180.0f, 50.0f, 252.0f }, // an ordinary drag
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.startDegrees) + " dragged " + juce::String (c.upwardPixels));
        // A new window for each case, starting at startDegrees as a parameter (degrees / 360).
        EditorWindow w ([&] (VellicorAudioProcessor& p) { p.setParameter (P::angleParameter, c.startDegrees / 360.0f); });
        w.dragVertically (knobCentre (w.editor->sliderAngle, *w.editor), c.upwardPixels);

        EXPECT_DOUBLE_EQ (w.editor->sliderAngle.getValue(), c.expectedDegrees);
        EXPECT_NEAR (w.processor->getParameter (P::angleParameter), c.expectedDegrees / 360.0f, 1e-6f);
        // A single begin/end pair for parameter 0, even when the value wraps around during the
        // drag.
        EXPECT_EQ (w.host.gestures(), "begin 0, end 0");
    }
}

TEST (MainEditor, WidthAndGainKnobsStopAtTheirEnds)
{
    EditorWindow w ([] (VellicorAudioProcessor& p) { setParameters (p, 0.0f, 0.9f, 0.9f); });
    w.dragVertically (knobCentre (w.editor->sliderWidth, *w.editor), 100.0f);
    EXPECT_DOUBLE_EQ (w.editor->sliderWidth.getValue(), 100.0);
    w.dragVertically (knobCentre (w.editor->sliderGain, *w.editor), 400.0f);
    // Dragged well past the end, Width stops at 100 % and Gain at +10 dB, which is parameter (10 +
    // 90) / 100 = 1.
    EXPECT_DOUBLE_EQ (w.editor->sliderGain.getValue(), 10.0);
    // One gesture for each knob, in the order they were dragged, for indices 1 and 2.
    EXPECT_EQ (w.host.gestures(), "begin 1, end 1, begin 2, end 2");
    EXPECT_FLOAT_EQ (w.processor->getParameter (P::gainParameter), 1.0f);
}

TEST (MainEditor, DoubleClickSetsTheKnobsHomeValueAndTellsTheHost)
{
    struct Case
    {
        KnobSlider VellicorAudioProcessorEditor::*knob;
        int index;
        float expectedKnob, expectedParameter;
    };
    // Home values are Angle 0, Width 100 % and Gain 0 dB, which is parameter (0 + 90) / 100 = 0.9.
    const Case cases[] { { &VellicorAudioProcessorEditor::sliderAngle, P::angleParameter, 0.0f, 0.0f },
                         { &VellicorAudioProcessorEditor::sliderWidth, P::widthParameter, 100.0f, 1.0f },
                         { &VellicorAudioProcessorEditor::sliderGain, P::gainParameter, 0.0f, 0.9f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("parameter " + juce::String (c.index));
        EditorWindow w ([] (VellicorAudioProcessor& p) { setParameters (p, 0.3f, 0.2f, 0.4f); });
        // The pointer to member picks which knob of this window's editor the case uses.
        auto& knob = (*w.editor).*(c.knob);

        w.doubleClick (knobCentre (knob, *w.editor));
        EXPECT_DOUBLE_EQ (knob.getValue(), c.expectedKnob);
        // The last value sent to the host must be the home value, not only the knob's displayed
        // value.
        const auto sent = w.host.valuesOf (c.index);
        ASSERT_FALSE (sent.empty());
        EXPECT_NEAR (sent.back(), c.expectedParameter, 1e-6f);
        EXPECT_NEAR (w.processor->getParameter (c.index), c.expectedParameter, 1e-6f);
    }
}

TEST (MainEditor, SkinButtonCyclesThroughFiveSkins)
{
    struct Case
    {
        int stored;
        std::vector<int> afterClicks;
    };
    // Stored values outside 0..4 are kept as they are. From 7, the first click goes to 0; from −3,
    // clicks count up through −2 and −1 before reaching 0.
    const Case cases[] { { 0, { 1, 2, 3, 4, 0 } }, { 3, { 4, 0, 1 } }, { 7, { 0, 1 } }, { -3, { -2, -1, 0, 1 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("stored " + juce::String (c.stored));
        EditorWindow w ([&] (VellicorAudioProcessor& p) { p.idxGUI = c.stored; });
        auto& e = *w.editor;
        EXPECT_EQ (e.currentSkin, c.stored);
        // An out-of-range index still gets a picture; for 7 and −3 it is skin 0's.
        EXPECT_TRUE (e.background == EditorResources::skin (c.stored));
        if (c.stored < 0 || c.stored > 4)
        {
            EXPECT_TRUE (e.background == EditorResources::skin (0));
        }

        for (const auto next : c.afterClicks)
        {
            w.click (centreOf (e.buttonSwitchGUI, e));
            EXPECT_EQ (e.currentSkin, next);
            // Each click also stores the new index in the processor.
            EXPECT_EQ (w.processor->idxGUI.load(), next);
            EXPECT_TRUE (e.background == EditorResources::skin (next));
            EXPECT_TRUE (e.background.isValid());
        }
    }
}

TEST (MainEditor, SkinsAreDistinctPicturesOfTheWindowSize)
{
    for (int i = 0; i < VellicorAudioProcessorEditor::numSkins; ++i)
    {
        const auto skin = EditorResources::skin (i);
        EXPECT_EQ (skin.getWidth(), 500);
        EXPECT_EQ (skin.getHeight(), 380);
        // Every pair of skins must differ at the pixel (10, 200).
        for (int j = 0; j < i; ++j)
            EXPECT_NE (skin.getPixelAt (10, 200), EditorResources::skin (j).getPixelAt (10, 200)) << i << " vs " << j;
    }
}

TEST (MainEditor, SavedLockStateIsShownAtOpening)
{
    struct Case
    {
        int lock;
        bool padlockClosed, widthEnabled, spatLocked;
    };
    // Lock 2 closes the padlock and locks the view but leaves the Width knob enabled; lock 1
    // disables the knob as well.
    const Case cases[] { { 0, false, true, false }, { 1, true, false, true }, { 2, true, true, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("lockWidth " + juce::String (c.lock));
        EditorWindow w ([&] (VellicorAudioProcessor& p) { p.lockWidth = c.lock; });
        auto& e = *w.editor;
        EXPECT_EQ (e.buttonLockWidth.getToggleState(), c.padlockClosed);
        EXPECT_EQ (e.sliderWidth.isEnabled(), c.widthEnabled);
        EXPECT_EQ (e.spat.widthLocked, c.spatLocked);
        // The same number is set on the knob as its lockWidth property, which the look-and-feel
        // reads to choose the grey strip.
        EXPECT_EQ ((int) e.sliderWidth.getProperties()["lockWidth"], c.lock);
        EXPECT_EQ (e.lastLockWidth, c.lock);
    }
}

TEST (MainEditor, LockButtonTogglesTheWidthLock)
{
    EditorWindow w;
    auto& e = *w.editor;
    const auto lock = centreOf (e.buttonLockWidth, e);

    // A click on the open padlock sets lock 1, which disables the knob and locks the view.
    w.click (lock);
    EXPECT_TRUE (e.buttonLockWidth.getToggleState());
    EXPECT_EQ (w.processor->lockWidth.load(), 1);
    EXPECT_TRUE (e.spat.widthLocked);
    EXPECT_FALSE (e.sliderWidth.isEnabled());
    EXPECT_EQ ((int) e.sliderWidth.getProperties()["lockWidth"], 1);

    // A disabled Width knob ignores drags.
    w.dragVertically (knobCentre (e.sliderWidth, e), -60.0f);
    EXPECT_DOUBLE_EQ (e.sliderWidth.getValue(), 100.0);

    // A second click goes back to 0.
    w.click (lock);
    EXPECT_FALSE (e.buttonLockWidth.getToggleState());
    EXPECT_EQ (w.processor->lockWidth.load(), 0);
    EXPECT_FALSE (e.spat.widthLocked);
    EXPECT_TRUE (e.sliderWidth.isEnabled());

    // Nothing is left for the timer to undo.
    pumpMessages (120);
    EXPECT_FALSE (e.buttonLockWidth.getToggleState());
}

TEST (MainEditor, GearOpensTheOptionsPanelAndAnyClickOutsideItsControlsClosesIt)
{
    EditorWindow w ([] (VellicorAudioProcessor& p) { p.setPlayConfigDetails (6, 2, 44100.0, 512); });
    auto& e = *w.editor;
    const auto gear = centreOf (e.engrenage, e);

    // Set directly after the editor is open, so the gear click must fill the panel from the
    // processor's current value.
    w.processor->inputConfig = 8;
    w.click (gear);
    ASSERT_TRUE (e.optionsPanel.isVisible());
    // Freshly filled: the current layout is selected at once, not a second later.
    EXPECT_EQ (e.optionsPanel.inputConfigBox.getSelectedItemIndex(), 5);

    // A point outside the panel's controls, over the editor behind it.
    w.click ({ 100.0f, 200.0f }); // left of the panel's line
    EXPECT_FALSE (e.optionsPanel.isVisible());

    w.click (gear);
    ASSERT_TRUE (e.optionsPanel.isVisible());
    w.click (gear); // the panel lies over the gear: its close button takes the click
    EXPECT_FALSE (e.optionsPanel.isVisible());

    // A click on the drop zone keeps it open (and opens the file chooser).
    w.click (gear);
    e.optionsPanel.dragAndDrop.useNativeChooser = false;
    w.click (centreOf (e.optionsPanel.dragAndDrop, e));
    EXPECT_TRUE (e.optionsPanel.isVisible());
    EXPECT_NE (e.optionsPanel.dragAndDrop.chooser, nullptr);
    e.optionsPanel.dragAndDrop.chooser.reset();
}

TEST (MainEditor, EveryControlHasATooltip)
{
    EditorWindow w;
    auto& e = *w.editor;
    auto& o = e.optionsPanel;
    const std::pair<const char*, juce::SettableTooltipClient*> controls[] {
        { "Angle", &e.sliderAngle }, { "Width", &e.sliderWidth }, { "Gain", &e.sliderGain }, { "view", &e.spat },
        { "gear", &e.engrenage }, { "logo", &e.buttonWelcome }, { "skin", &e.buttonSwitchGUI },
        { "padlock", &e.buttonLockWidth }, { "layout", &o.inputConfigBox }, { "bass", &o.bassBoostBox },
        { "zone", &o.dragAndDrop }, { "Clear", &o.textButtonClear }, { "tracker", &o.headTracker.onButton },
        { "port", &o.headTracker.portField }, { "network", &o.headTracker.networkButton },
        { "invert yaw", &o.headTracker.invertYaw }, { "invert pitch", &o.headTracker.invertPitch },
        { "invert roll", &o.headTracker.invertRoll }, { "recentre", &o.headTracker.recentreButton },
    };
    // Each tip needs more than ten characters, so an empty or placeholder tip fails.
    for (const auto& [name, control] : controls)
        EXPECT_GT (control->getTooltip().length(), 10) << name;

    // The range of each knob, and the Angle convention.
    EXPECT_TRUE (e.sliderAngle.getTooltip().contains ("0 to 360 degrees, clockwise"));
    EXPECT_TRUE (e.sliderAngle.getTooltip().contains ("90 = right"));
    EXPECT_TRUE (e.sliderWidth.getTooltip().contains ("0 to 100 %"));
    EXPECT_TRUE (e.sliderGain.getTooltip().contains ("-90 to +10 dB"));
    // The value boxes (a knob's lower part) carry their knob's tooltip, also after a change of look-and-feel.
    for (auto* knob : { &e.sliderAngle, &e.sliderWidth, &e.sliderGain })
    {
        // A knob without a value box stops the test here.
        ASSERT_NE (knob->valueBox(), nullptr);
        EXPECT_EQ (knob->valueBox()->getTooltip(), knob->getTooltip());
    }

    // Resting on a knob shows its tip.
    w.move (centreOf (e.sliderWidth, e));
    // Running 1200 ms of messages lets the tooltip delay pass before the window is checked.
    pumpMessages (1200);
    EXPECT_TRUE (e.tooltipWindow.isVisible());
    w.saveSnapshot ("main_tooltip_width");
}

TEST (MainEditor, PadlockTakesClicksAroundItsPictureButLeavesTheKnobItsRim)
{
    EditorWindow w;
    auto& e = *w.editor;
    // The picture keeps its place on the skin, 10 x 13 at (131, 212).
    EXPECT_EQ (e.buttonLockWidth.getX() + PadlockButton::pictureOffsetX, 131);
    EXPECT_EQ (e.buttonLockWidth.getY() + PadlockButton::pictureOffsetY, 212);

    // Clicks up to 10 pixels beside the picture's centre toggle the lock.
    const juce::Point<float> picture { 136.0f, 218.5f };
    // Points up to 10 pixels from the picture's centre (136, 218.5) in each direction, including a
    // diagonal.
    const juce::Point<float> offsets[] { { 0, 0 }, { -4, 0 }, { 10, 0 }, { 0, -10 }, { 0, 10 }, { 10, 10 } };
    bool locked = false;
    for (const auto offset : offsets)
    {
        SCOPED_TRACE (offset.toString());
        w.click (picture + offset);
        // Each click flips the lock, so the expected state alternates.
        locked = ! locked;
        EXPECT_EQ (e.buttonLockWidth.getToggleState(), locked);
        EXPECT_EQ (w.processor->lockWidth.load(), locked ? 1 : 0);
    }

    // The knob's round edge next to it still belongs to the knob.
    EXPECT_EQ (e.getComponentAt (juce::Point<int> (131, 196)), &e.sliderWidth);
    // Like the point above the picture, (127, 212) to its left must hit the knob, not the padlock.
    EXPECT_EQ (e.getComponentAt (juce::Point<int> (127, 212)), &e.sliderWidth);
}

TEST (MainEditor, ValueBoxesTakeTypedValuesAfterADoubleClick)
{
    struct Case
    {
        KnobSlider VellicorAudioProcessorEditor::*knob;
        int index;
        const char* typed;
        double expectedKnob;
    };
    // Typed text is mapped into range. Angle wraps, so 450 gives 90 and a negative 90 gives 270.
    // Width and Gain clamp, so 150 gives 100 and −120 gives −90. '+3,4dB' gives 3, since the part
    // from the comma on is not taken. Text with no number leaves the value at −40.
    const Case cases[] {
        { &VellicorAudioProcessorEditor::sliderAngle, P::angleParameter, "45\xc2\xb0", 45.0 },
        { &VellicorAudioProcessorEditor::sliderAngle, P::angleParameter, "\xe2\x88\x92" "90", 270.0 },
        { &VellicorAudioProcessorEditor::sliderAngle, P::angleParameter, "450", 90.0 },
        { &VellicorAudioProcessorEditor::sliderWidth, P::widthParameter, "45 %", 45.0 },
        { &VellicorAudioProcessorEditor::sliderWidth, P::widthParameter, "150", 100.0 },
        { &VellicorAudioProcessorEditor::sliderGain, P::gainParameter, "\xe2\x88\x92" "10.0 dB", -10.0 },
        { &VellicorAudioProcessorEditor::sliderGain, P::gainParameter, "+3,4dB", 3.0 },
        { &VellicorAudioProcessorEditor::sliderGain, P::gainParameter, "-120", -90.0 },
        { &VellicorAudioProcessorEditor::sliderGain, P::gainParameter, "loud", -40.0 }, // no number: unchanged
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (juce::CharPointer_UTF8 (c.typed)));
        EditorWindow w ([] (VellicorAudioProcessor& p) { setParameters (p, 0.25f, 0.3f, 0.5f); });
        auto& knob = (*w.editor).*(c.knob);
        auto* box = knob.valueBox();
        ASSERT_NE (box, nullptr);
        const auto boxCentre = centreOf (*box, *w.editor);

        // A single click neither edits nor moves the knob.
        const auto before = knob.getValue();
        w.click (boxCentre);
        EXPECT_EQ (box->getCurrentTextEditor(), nullptr);
        EXPECT_EQ (knob.getValue(), before);

        w.doubleClick (boxCentre);
        auto* typing = box->getCurrentTextEditor();
        ASSERT_NE (typing, nullptr);
        typing->setText (juce::CharPointer_UTF8 (c.typed));
        // Return commits the text; the messages pumped afterwards let the text editor close and
        // the value reach the processor.
        typing->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpMessages (10);

        EXPECT_EQ (box->getCurrentTextEditor(), nullptr);
        EXPECT_DOUBLE_EQ (knob.getValue(), c.expectedKnob);
        // Knob value to parameter: Angle / 360, Width / 100 and (Gain + 90) / 100; for example,
        // −10 dB gives 0.8.
        const auto expectedParameter = c.index == P::angleParameter ? c.expectedKnob / 360.0
                                       : c.index == P::widthParameter ? c.expectedKnob / 100.0
                                                                      : (c.expectedKnob + 90.0) / 100.0;
        EXPECT_NEAR (w.processor->getParameter (c.index), expectedParameter, 1e-6);
        // A gesture is expected only when the value changed; the 'loud' case leaves it unchanged.
        if (c.expectedKnob != before)
        {
            EXPECT_EQ (w.host.gestures(), "begin " + std::to_string (c.index) + ", end " + std::to_string (c.index));
        }
    }
}

TEST (MainEditor, HeaderLogoOpensTheWelcomePanel)
{
    EditorWindow w;
    auto& e = *w.editor;
    const juce::Point<float> logo { 60.0f, 15.0f };

    w.click (logo);
    ASSERT_TRUE (e.welcomePanel.isVisible());
    EXPECT_EQ (e.welcomePanel.labelTitle.getText(), "Orvalinth v1.5");

    // The link lies above the close button; the title below it.
    const auto link = centreOf (e.welcomePanel.linkButton, e);
    // The link must be the topmost component at its centre, so clicks reach it and not the close
    // button beneath it.
    EXPECT_EQ (e.getComponentAt (link.roundToInt()), &e.welcomePanel.linkButton);
    EXPECT_EQ (e.welcomePanel.linkButton.getURL().toString (false), juce::String (ORVALINTH_WEBSITE_URL));
    // The button shows only the address's domain; the full URL is its target and its tooltip.
    EXPECT_EQ (e.welcomePanel.linkButton.getButtonText(), juce::URL (ORVALINTH_WEBSITE_URL).getDomain());
    EXPECT_EQ (e.welcomePanel.linkButton.getTooltip(), juce::String (ORVALINTH_WEBSITE_URL));

    // A click on the title, which lies under the close button, closes the panel.
    w.click (centreOf (e.welcomePanel.labelTitle, e));
    EXPECT_FALSE (e.welcomePanel.isVisible());

    w.click (logo);
    ASSERT_TRUE (e.welcomePanel.isVisible());
    w.click ({ 470.0f, 16.0f }); // on the gear's spot: the panel's close button takes it
    EXPECT_FALSE (e.welcomePanel.isVisible());
    // The click taken by the close button did not also open the options panel.
    EXPECT_FALSE (e.optionsPanel.isVisible());
}

TEST (MainEditor, HostAutomationReachesTheControlsWithinOneTimerTick)
{
    EditorWindow w;
    auto& e = *w.editor;
    // Events from opening the window are cleared, so only what follows is checked.
    w.host.events.clear();

    // The host sets parameters from a thread of its own.
    std::thread host ([&] { setParameters (*w.processor, 0.5f, 0.25f, 0.6f); });
    host.join();
    // The change raises guiNeedsUpdate, and the controls follow on the message thread at the next
    // timer tick.
    EXPECT_TRUE (w.processor->guiNeedsUpdate.load());

    // One timer period plus 40 ms of messages, enough for one tick.
    pumpMessages (VellicorAudioProcessorEditor::timerPeriodMs + 40);
    // 0.5, 0.25 and 0.6 appear as 180 degrees, 25 % and 60 − 90 = −30 dB; the pad lies (1 − 0.25)
    // × 0.5 = 0.375 below the centre.
    EXPECT_DOUBLE_EQ (e.sliderAngle.getValue(), 180.0);
    EXPECT_DOUBLE_EQ (e.sliderWidth.getValue(), 25.0);
    EXPECT_DOUBLE_EQ (e.sliderGain.getValue(), -30.0);
    EXPECT_NEAR (e.spat.padX, 0.5f, 1e-6f);
    EXPECT_NEAR (e.spat.padY, 0.5f + 0.375f, 1e-6f); // straight down
    EXPECT_FALSE (w.processor->guiNeedsUpdate.load());
    // Updating the controls from the processor must not send values back to the host as
    // automation.
    EXPECT_TRUE (w.host.events.empty()) << "the editor sent automation back to the host";

    // A restored skin and lock arrive the same way.
    w.processor->idxGUI = 2;
    w.processor->lockWidth = 1;
    // The flag is raised by hand because nothing here goes through setParameter.
    w.processor->guiNeedsUpdate = true;
    pumpMessages (VellicorAudioProcessorEditor::timerPeriodMs + 40);
    EXPECT_EQ (e.currentSkin, 2);
    EXPECT_TRUE (e.buttonLockWidth.getToggleState());
    EXPECT_FALSE (e.sliderWidth.isEnabled());
}

TEST (MainEditor, SnapshotsOfEverySkin)
{
    for (int skin = 0; skin < VellicorAudioProcessorEditor::numSkins; ++skin)
    {
        EditorWindow w ([&] (VellicorAudioProcessor& p) {
            setParameters (p, 0.125f, 0.45f, 0.8f);
            p.idxGUI = skin;
            // Skin 3 is also shown locked, so one snapshot covers the grey Width knob.
            p.lockWidth = skin == 3 ? 1 : 0;
        });
        const auto image = w.snapshot();
        // The band is lit on the dial in the Angle direction (45 degrees, up and right of the centre).
        const auto band = image.getPixelAt (183 + 150 + (int) (125 * 0.7071), 54 + 150 - (int) (125 * 0.7071));
        // The point is 125 pixels from (333, 204) at 45 degrees (0.125 × 360), with 0.7071 the
        // cosine of 45; a blue value above 150 marks the lit band.
        EXPECT_GT (band.getBlue(), 150) << "skin " << skin;
        w.saveSnapshot ("main_skin_" + juce::String (skin));
    }
}
