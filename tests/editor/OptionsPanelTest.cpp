// The options panel and its SOFA drop zone: layouts the host's channel count allows, layout and bass boost choices,
// drops of real, malformed and refused files with the exact status texts, Clear, and snapshots.

#include "support/EditorWindow.h"
#include "support/SofaCdl.h"

#include "renderer/FilterBank.h"
#include "renderer/SofaHelperClient.h"

#include <gtest/gtest.h>

namespace
{
// The heading every status text starts with; loadedText and warningText both put it first, so
// changing it changes every expected text in this file.
const juce::String title ("SOFA DRAG-AND-DROP ZONE\n\n");
// The text of an empty zone. The drop tests compare against it before each drop and after a
// refused one, and Clear must bring it back exactly.
const juce::String invitation = title + "Using default HRIR\n\n" + "Drag-and-drop SOFA file here";

// Builds the report for a loaded set, ending in a blank line so that a further note can be
// appended directly. A resampledTo of 0 adds no resampling note. For example, loadedText (p,
// 48000, 256, false, 44100) gives "Sampling freq: 48000 Hz (resampled to 44100 Hz)", and cut adds
// "(cut to 51200)" after the filter size.
juce::String loadedText (const juce::String& path, int rate, int length, bool cut, int resampledTo = 0)
{
    return title + "SOFA loaded: " + path + "\n\n" + "Sampling freq: " + juce::String (rate) + " Hz"
           + (resampledTo != 0 ? " (resampled to " + juce::String (resampledTo) + " Hz)" : "") + "\n\n" + "Filter size: "
           + juce::String (length) + " samples" + (cut ? " (cut to 51200)" : "") + "\n\n";
}

// Builds the failure report. An empty reason adds no line; otherwise the reason gets its own line
// after the path. The space before "Could not load" is part of the text, and
// LongPathsStayInsideTheZone relies on it in its prefix.
juce::String warningText (const juce::String& path, const juce::String& reason = {})
{
    return title + "Warning ! \n\n Could not load " + path + (reason.isEmpty() ? "" : "\n" + reason) + "\n\n"
           + "Using default HRIR instead\n\n";
}

// Path of a bundled test file under the folder the build passes in as ORVALINTH_TEST_DATA.
juce::String sofaFile (const char* name) { return juce::String (ORVALINTH_TEST_DATA) + "/sofa/" + name; }

// The single character the zone puts where it removed the middle of a text; isShortenedForm splits
// a shown line at it.
const juce::String ellipsis (juce::CharPointer_UTF8 ("\xe2\x80\xa6"));

/** Whether shown is full with (at most) one middle part replaced by an ellipsis, keeping at least keepEnd
    characters of its end, and fits the width. */
testing::AssertionResult isShortenedForm (const juce::String& shown, const juce::String& full, float width, int keepEnd)
{
    // Measures with the zone's own font, so the widths here match the ones the zone used when it
    // shortened the line.
    const auto font = DragAndDrop::textFont();
    // Width is checked first, so a line that is too wide fails even when it is unshortened.
    if (font.getStringWidthFloat (shown) > width)
        return testing::AssertionFailure() << shown << " is wider than " << width;
    // A line shown in full that fits needs no ellipsis.
    if (shown == full)
        return testing::AssertionSuccess();
    // With no ellipsis, cut is -1, so head is empty and tail is all of shown; the cut < 0 test
    // below rejects that case anyway.
    const auto cut = shown.indexOf (ellipsis);
    const auto head = shown.substring (0, cut), tail = shown.substring (cut + 1);
    // Requires exactly one ellipsis, a head that begins full, a tail that ends it, at least one
    // character removed, and a whole end. For example, full "/a/b/c.sofa" shown as "/a…c.sofa"
    // gives head "/a" and tail "c.sofa", which passes for keepEnd up to 6.
    if (cut < 0 || tail.contains (ellipsis) || ! full.startsWith (head) || ! full.endsWith (tail)
        || head.length() + tail.length() >= full.length() || tail.length() < keepEnd)
        return testing::AssertionFailure() << shown << " is not a middle-shortened " << full;
    return testing::AssertionSuccess();
}

/** The zone shows expected, its lines with paths shortened to fit the text area, file names kept. */
void expectShown (const DragAndDrop& zone, const juce::String& expected)
{
    // fromLines keeps the empty lines, so blank separators count, and both texts must have the
    // same number of lines.
    const auto shown = juce::StringArray::fromLines (zone.statusText), full = juce::StringArray::fromLines (expected);
    // ASSERT ends the check here, because the loop below indexes both arrays by the shown count.
    ASSERT_EQ (shown.size(), full.size()) << zone.statusText;
    for (int i = 0; i < shown.size(); ++i)
    {
        // The kept end includes the last slash, so "/hrirs.sofa" gives 11. A line without a slash
        // keeps the whole string, so such a line must be shown unshortened.
        const auto name = full[i].fromLastOccurrenceOf ("/", true, false).length();
        // Uses the zone's text area width, the same width the zone shortens to.
        EXPECT_TRUE (isShortenedForm (shown[i], full[i], (float) zone.textArea().getWidth(), name)) << "line " << i;
    }
}

/** An editor whose processor gets the given input channel count, with the options panel open. */
struct OpenPanel
{
    // The processor gets the input count first, and prepare runs after that, so a case can
    // override state such as inputConfig before the editor is built and the panel opened.
    explicit OpenPanel (int inputs = 2, const std::function<void (VellicorAudioProcessor&)>& prepare = {})
        : window ([&] (VellicorAudioProcessor& p) {
              // The output count, rate and block size are fixed; only the input count varies
              // between tests.
              p.setPlayConfigDetails (inputs, 2, 44100.0, 512);
              if (prepare)
                  prepare (p);
          })
    {
        // The click on engrenage opens the options panel. The pump lets the opening finish before
        // any test reads the panel.
        window.click (centreOf (window.editor->engrenage, *window.editor));
        pumpMessages (10);
    }

    OptionGUI& panel() { return window.editor->optionsPanel; }
    // The zone's centre in editor coordinates, the point used for every drag, drop and click on
    // the zone.
    juce::Point<float> zone() { return centreOf (panel().dragAndDrop, *window.editor); }

    EditorWindow window;
};
} // namespace

TEST (OptionsPanel, EnablesTheLayoutsTheHostsChannelCountAllows)
{
    struct Case
    {
        int inputs;
        // For example, 6 means items with ids 1 to 6 are enabled and ids 7 to 10 are disabled.
        int enabledItems; // items 1..enabledItems enabled, the rest disabled
        // The stored layout number does not equal the item index: ChoosingALayout pairs index 5
        // with layout 8 and index 6 with layout 5.
        int inputConfig, selectedIndex;
    };
    // {4, 0, 1, 1}: four inputs enable no item, yet the stored stereo layout 1 is still shown at
    // index 1. {8, 10, 5, 6}: eight inputs enable all ten items, and layout 5 appears at index 6.
    const Case cases[] { { 1, 1, 0, 0 }, { 2, 2, 1, 1 }, { 4, 0, 1, 1 }, { 6, 6, 8, 5 }, { 8, 10, 5, 6 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.inputs) + " input channels");
        OpenPanel open (c.inputs, [&] (VellicorAudioProcessor& p) { p.inputConfig = c.inputConfig; });
        auto& box = open.panel().inputConfigBox;
        // Confirms that setPlayConfigDetails took effect, so the enabled items really follow from
        // c.inputs.
        ASSERT_EQ (open.window.processor->getTotalNumInputChannels(), c.inputs);
        // All ten layouts are always listed; the input count only changes which ones are enabled.
        ASSERT_EQ (box.getNumItems(), 10);
        for (int id = 1; id <= 10; ++id)
            EXPECT_EQ (box.isItemEnabled (id), id <= c.enabledItems) << "item " << id;
        // The current layout is selected even when its item is disabled.
        EXPECT_EQ (box.getSelectedItemIndex(), c.selectedIndex);
        // Opening the panel must not rewrite the stored layout, even when its item is disabled.
        EXPECT_EQ (open.window.processor->inputConfig.load(), c.inputConfig);
    }
}

TEST (OptionsPanel, ShowingTheListChoosesNoLayoutBeforeTheHostHasOne)
{
    // A host that detects the layout at its first block: nothing chosen yet when the panel opens.
    OpenPanel open (2, [] (VellicorAudioProcessor& p) { p.inputConfig = InputLayout::notChosen; });
    // 1100 ms is longer than the panel's once-a-second refresh, so at least one refresh has run
    // before the checks.
    pumpMessages (1100);
    // The box sits at its first item, but the checks below show that this wrote no layout and
    // raised no change flag.
    EXPECT_EQ (open.panel().inputConfigBox.getSelectedItemIndex(), 0);
    EXPECT_EQ (open.window.processor->inputConfig.load(), (int) InputLayout::notChosen);
    EXPECT_FALSE (open.window.processor->layoutChanged.load());

    // The first block then detects stereo, and the panel follows.
    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    juce::MidiBuffer midi;
    // The processor is prepared before the block, as a host would do; a silent stereo block of 64
    // samples is enough for the detection.
    open.window.processor->prepareToPlay (44100.0, 64);
    open.window.processor->processBlock (block, midi);
    // A further refresh period lets the panel pick up the layout that the block detected.
    pumpMessages (1100);
    EXPECT_EQ (open.window.processor->inputConfig.load(), (int) InputLayout::stereo);
    EXPECT_EQ (open.panel().inputConfigBox.getSelectedItemIndex(), 1);
}

TEST (OptionsPanel, ItemsAndCaptions)
{
    OpenPanel open (8);
    auto& panel = open.panel();
    const char* expected[] { "Mono", "Stereo", "L R C LFE Lsr Rsr", "L C R Lsr Rsr LFE", "C L R Lsr Rsr LFE",
                             "L R Lsr Rsr C LFE", "L R C LFE Lsr Rsr Lss Rss", "L C R Lss Rss Lsr Rsr LFE",
                             "C L R Lss Rss Lsr Rsr LFE", "L R Lsr Rsr C LFE Lss Rss" };
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (panel.inputConfigBox.getItemText (i), expected[i]);
    const char* boosts[] { "Off", "+3 dB", "+6 dB", "+9 dB" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (panel.bassBoostBox.getItemText (i), boosts[i]);
    EXPECT_EQ (panel.label_InputConfig.getText(), "Input channel config");
    EXPECT_EQ (panel.label_BassBoost.getText(), "Bass Boost");
    EXPECT_EQ (panel.textButtonClear.getButtonText(), "Clear");
    // Both boxes carry the same component name.
    EXPECT_EQ (panel.inputConfigBox.getName(), "presetList");
    EXPECT_EQ (panel.bassBoostBox.getName(), "presetList");
    // The close button must be the panel's first child.
    EXPECT_EQ (panel.getChildComponent (0), &panel.closeButton);
}

TEST (OptionsPanel, ChoosingALayoutStoresItAndRaisesTheFlagOnlyOnChange)
{
    struct Case
    {
        int itemIndex, layout;
    };
    // Each pair is an item index and the layout number it must store, e.g. index 5 stores 8 and
    // index 2 stores 2.
    const Case cases[] { { 5, 8 }, { 6, 5 }, { 0, 0 }, { 9, 9 }, { 2, 2 } };
    // Starting from layout 1 makes the first case a real change.
    OpenPanel open (8, [] (VellicorAudioProcessor& p) { p.inputConfig = 1; });
    auto& p = *open.window.processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("item index " + juce::String (c.itemIndex));
        // The flag is cleared before each pick, so the check below sees only what this pick
        // raised.
        p.layoutChanged = false;
        open.panel().inputConfigBox.setSelectedItemIndex (c.itemIndex); // as a pick from the list: asynchronous
        pumpMessages (20);
        EXPECT_EQ (p.inputConfig.load(), c.layout);
        EXPECT_TRUE (p.layoutChanged.load());

        // The same item again (as the panel's own refresh does) changes nothing.
        p.layoutChanged = false;
        // updateInputChoices selects the current item again. The flag must stay down, or every
        // refresh would report a layout change.
        open.panel().updateInputChoices();
        pumpMessages (20);
        EXPECT_EQ (p.inputConfig.load(), c.layout);
        EXPECT_FALSE (p.layoutChanged.load());
    }
}

TEST (OptionsPanel, BassBoostChoiceSetsIndexAndAmount)
{
    struct Case
    {
        int index;
        float amount;
    };
    // The stored amount is not the caption's dB value: index 3 ("+9 dB") stores 4.0 and index 1
    // stores 1.0.
    const Case cases[] { { 3, 4.0f }, { 1, 1.0f }, { 2, 2.0f }, { 0, 0.0f } };
    OpenPanel open;
    auto& p = *open.window.processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        open.panel().bassBoostBox.setSelectedItemIndex (c.index);
        pumpMessages (20);
        EXPECT_EQ (p.bassBoostIndex.load(), c.index);
        EXPECT_FLOAT_EQ (p.bassBoostGain.load(), c.amount);
    }
}

// Under Bass Boost: Diffuse-field for a new instance; a choice reaches the processor and its SOFA set, and a
// change made elsewhere (a restored state) shows within a second.
TEST (OptionsPanel, HrirEqChoiceReachesTheSofaSet)
{
    OpenPanel open;
    auto& p = *open.window.processor;
    auto& box = open.panel().hrirEqBox;
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemText (0), "Off");
    EXPECT_EQ (box.getItemText (1), "Diffuse-field");
    EXPECT_EQ (box.getText(), "Diffuse-field");
    // The box must sit below the bass boost box.
    EXPECT_GT (box.getY(), open.panel().bassBoostBox.getBottom());

    box.setSelectedItemIndex (0);
    pumpMessages (20);
    EXPECT_EQ (p.hrirEq.load(), 0);
    // The choice must reach the renderer's set, not only the processor field.
    EXPECT_EQ (p.renderer.hrirSet.sofaEq(), 0);

    // A change from the processor's side; waiting 1150 ms covers one refresh period before the
    // check.
    p.setHrirEq (1);
    pumpMessages (1150);
    EXPECT_EQ (box.getText(), "Diffuse-field");
}

TEST (OptionsPanel, TimerShowsChangesMadeElsewhereWithinASecond)
{
    OpenPanel open (8, [] (VellicorAudioProcessor& p) { p.inputConfig = 1; });
    auto& p = *open.window.processor;
    // These fields are written directly, bypassing the panel, so only the panel's refresh can make
    // them show.
    p.inputConfig = 5; // as a restored state does
    p.bassBoostIndex = 2;
    p.hrirType = 1;
    // Loading a path that does not exist fails, and the refresh must show the warning with the
    // system's reason.
    p.loadSofaFile ("/nowhere/gone.sofa");
    pumpMessages (1150);
    // Layout 5 appears at item index 6.
    EXPECT_EQ (open.panel().inputConfigBox.getSelectedItemIndex(), 6);
    EXPECT_EQ (open.panel().bassBoostBox.getSelectedItemIndex(), 2);
    expectShown (open.panel().dragAndDrop, warningText ("/nowhere/gone.sofa", "cannot open: No such file or directory"));
    EXPECT_FALSE (p.layoutChanged.load()) << "the refresh sent the restored layout back as a change";
}

TEST (OptionsPanel, DropZoneLoadsSofaFilesAndReportsThem)
{
    TempDirectory temp;
    // longer is one sample over the 51200 cut and exact is right at it, so only longer gets the
    // "(cut to 51200)" note.
    auto longer = SofaCdl::simple (2, 51201);
    auto exact = SofaCdl::simple (2, 51200);
    auto short44 = SofaCdl::simple (3, 256);
    // Overrides the stored rate so this set reports 44100 Hz, where the other generated sets
    // report 48000.
    short44.variables["Data.SamplingRate"].data = "44100";
    const auto longerPath = juce::String (longer.make (temp, "long.sofa"));
    const auto exactPath = juce::String (exact.make (temp, "exact.sofa"));
    const auto shortPath = juce::String (short44.make (temp, "short44.sofa"));
    // The test stops here if any of the three files could not be made.
    ASSERT_TRUE (longerPath.isNotEmpty() && exactPath.isNotEmpty() && shortPath.isNotEmpty());

    struct Case
    {
        juce::StringArray files;
        bool accepted;
        // A function, so the text is built only for accepted cases; the lambdas capture the paths
        // by reference.
        std::function<juce::String()> expectedText; // when accepted
        bool loaded;
        // 0 leaves the plug-in unprepared, and then no resampling note is expected.
        double preparedAt = 0.0; // the session's rate, when the host prepared the plug-in
    };
    const auto pulse = sofaFile ("Pulse.sofa"), cipic = sofaFile ("CIPIC_subject_003_hrir_final.sofa");
    const auto broken = sofaFile ("fail-issue-75.sofa"), otherConvention = sofaFile ("testfile.sofa");
    const auto missing = juce::String (temp.file ("missing.sofa"));
    // Pulse gets a resampling note only when prepared at 44100. A missing or broken file is still
    // accepted and reports a warning. A SOFA first followed by a wav is accepted and loads the
    // first; a wav first, or an upper-case extension, refuses the whole drop.
    const Case cases[] {
        { { pulse }, true, [&] { return loadedText (pulse, 48000, 256, false); }, true },
        { { pulse }, true, [&] { return loadedText (pulse, 48000, 256, false, 44100); }, true, 44100.0 },
        { { pulse }, true, [&] { return loadedText (pulse, 48000, 256, false); }, true, 48000.0 },
        { { cipic }, true, [&] { return loadedText (cipic, 44100, 200, false); }, true },
        { { shortPath }, true, [&] { return loadedText (shortPath, 44100, 256, false); }, true },
        { { exactPath }, true, [&] { return loadedText (exactPath, 48000, 51200, false); }, true },
        { { longerPath }, true, [&] { return loadedText (longerPath, 48000, 51201, true); }, true },
        { { broken }, true, [&] { return warningText (broken, "cannot open: NetCDF: HDF error"); }, false },
        { { otherConvention }, true, [&] { return warningText (otherConvention, "SOFAConventions is GeneralFIR-E"); }, false },
        { { missing }, true, [&] { return warningText (missing, "cannot open: No such file or directory"); }, false },
        { { pulse, "/music/take.wav" }, true, [&] { return loadedText (pulse, 48000, 256, false); }, true },
        { { "/music/take.wav", pulse }, false, {}, false },
        { { "/data/Pulse.SOFA" }, false, {}, false },
        { { "/music/take.wav" }, false, {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.files.joinIntoString (" + "));
        OpenPanel open;
        auto& zone = open.panel().dragAndDrop;
        auto& p = *open.window.processor;
        // Each case gets a fresh editor, so each drop starts from the invitation.
        ASSERT_EQ (zone.statusText, invitation);
        if (c.preparedAt > 0.0)
            p.prepareToPlay (c.preparedAt, 512);

        // Hovering reports whether the zone would take the files and turns on the outline only
        // then; after the drop the outline is off whatever the result.
        EXPECT_EQ (open.window.dragFilesOver (c.files, open.zone()), c.accepted);
        EXPECT_EQ (zone.dragHover, c.accepted);
        const auto dropped = open.window.dropFiles (c.files, open.zone());
        EXPECT_EQ (dropped, c.accepted);
        EXPECT_FALSE (zone.dragHover);

        // A refused drop must leave the zone, the HRIR type, the change flag and the stored path
        // untouched.
        if (! c.accepted)
        {
            EXPECT_EQ (zone.statusText, invitation);
            EXPECT_EQ (p.hrirType.load(), 0);
            EXPECT_FALSE (p.hrirChanged.load());
            EXPECT_TRUE (p.sofaStatus().path.isEmpty());
            continue;
        }
        expectShown (zone, c.expectedText());
        // The first file's path is recorded even when loading it fails.
        EXPECT_EQ (p.sofaStatus().path, c.files[0]);
        // A failed load also sets hrirType 1 and raises hrirChanged; only sofaLoaded tells the two
        // outcomes apart.
        EXPECT_EQ (p.sofaLoaded.load(), c.loaded);
        EXPECT_EQ (p.hrirType.load(), 1);
        EXPECT_TRUE (p.hrirChanged.load());
    }
}

TEST (OptionsPanel, DropZoneSaysWhyALoadedSetDoesNotFollowTheHead)
{
    TempDirectory temp;
    // Past the head-tracking memory cap without a large file: every sample is the fill value, which the file
    // does not store.
    constexpr int overCapDirections = 360;
    auto overCap = SofaCdl::simple (1, 1);
    // 360 directions of 2 responses, each 51200 samples long: large enough for the memory cap,
    // while the file itself stays small.
    overCap.dimensions = "M = " + std::to_string (overCapDirections) + " ; R = 2 ; N = 51200 ; I = 1 ; C = 3 ;";
    // Data.IR is declared with only a fill value and no data, so every sample reads as that value.
    overCap.variables["Data.IR"] = { "double Data.IR(M, R, N) ;\n  Data.IR:_FillValue = 0.001", "" };
    std::string positions;
    for (int i = 0; i < overCapDirections; ++i)
        positions += (i > 0 ? ", " : "") + std::to_string (i % 36 * 10) + ", " + std::to_string (i / 36 * 10 - 40) + ", 1.5";
    overCap.variables["SourcePosition"].data = positions;
    const auto overCapPath = juce::String (overCap.make (temp, "overcap.sofa"));
    // The size is computed the same way the note is, with >> 20 turning bytes into whole MiB,
    // truncated.
    const auto overCapNote = "no head tracking:\n" + juce::String (overCapDirections) + " directions need "
                             + juce::String ((int) (DenseBank::bytesFor (overCapDirections, 100) >> 20)) + " MiB (at most 256)";
    ASSERT_TRUE (overCapPath.isNotEmpty());

    // The helper hands over about 140 MB of responses here; a loaded machine needs more than the usual time.
    SofaHelperClient::setTimeout (120000);
    OpenPanel open;
    EXPECT_TRUE (open.window.dropFiles ({ overCapPath }, open.zone()));
    // Set back to 0 as soon as the drop has returned, so the long timeout covers only this load.
    SofaHelperClient::setTimeout (0);
    EXPECT_TRUE (open.window.processor->sofaLoaded.load());
    // The processor keeps the note on one line, with the line break replaced by a space.
    EXPECT_EQ (open.window.processor->sofaStatus().trackingNote, overCapNote.replace ("\n", " ").toStdString());
    // The note follows the loaded report directly, relying on the report's trailing blank line.
    expectShown (open.panel().dragAndDrop, loadedText (overCapPath, 48000, 51200, false) + overCapNote);
    open.window.saveSnapshot ("options_sofa_untracked");
}

TEST (OptionsPanel, ShortensTextsInTheMiddleToAWidth)
{
    const auto font = DragAndDrop::textFont();
    const juce::String deep ("/home/someone/measurements/a-rather-long-folder-name/subject-0042/hrirs.sofa");
    const juce::String longName ("/data/an-extremely-long-file-name-of-a-measured-hrir-set-with-large-pinna.sofa");
    const juce::String noFolder ("an-extremely-long-file-name-of-a-measured-hrir-set-with-large-pinna.sofa");
    struct Case
    {
        juce::String text;
        float width;
        int keepEnd; // characters of the end that must stay whole
        bool shortened;
    };
    // keepEnd 16 is all of "/short/path.sofa", so that path must not be cut at all; 11 is the
    // length of "/hrirs.sofa".
    const Case cases[] {
        { "/short/path.sofa", 295.0f, 16, false },
        { deep, 295.0f, 11, true },  // "/hrirs.sofa" whole, the folders cut
        { deep, 120.0f, 11, true },
        { longName, 295.0f, 8, true }, // the name alone does not fit: both ends kept, the middle of the name cut
        { noFolder, 200.0f, 8, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text + " in " + juce::String (c.width));
        const auto shown = DragAndDrop::shortenedToFit (c.text, font, c.width);
        EXPECT_TRUE (isShortenedForm (shown, c.text, c.width, c.keepEnd));
        EXPECT_EQ (shown != c.text, c.shortened);
        // The first four characters must stay, so the start of a path is always visible.
        EXPECT_TRUE (shown.startsWith (c.text.substring (0, 4)));
        // No room is wasted: one more character of the text would not fit.
        if (c.shortened)
        {
            // Adding the width of one wide character must overflow, so the shortened line leaves
            // no room for another character.
            EXPECT_GT (font.getStringWidthFloat (shown) + font.getStringWidthFloat ("W"), c.width);
        }
    }
}

TEST (OptionsPanel, LongPathsStayInsideTheZone)
{
    TempDirectory temp;
    // Two long folder levels make the full path wider than the zone's text area.
    const auto folder = juce::File (temp.path).getChildFile ("a-rather-long-folder-name-for-hrir-measurements")
                            .getChildFile ("subject-0042-large-pinna-session-two");
    ASSERT_TRUE (folder.createDirectory());
    const auto good = folder.getChildFile ("my-measured-hrirs.sofa");
    // Copies of bundled files give one path that loads and one that fails, both under the long
    // folders.
    ASSERT_TRUE (juce::File (sofaFile ("Pulse.sofa")).copyFileTo (good));
    const auto bad = folder.getChildFile ("broken-hrirs.sofa");
    ASSERT_TRUE (juce::File (sofaFile ("fail-issue-75.sofa")).copyFileTo (bad));

    for (const auto& file : { good, bad })
    {
        const auto path = file.getFullPathName();
        SCOPED_TRACE (path);
        OpenPanel open;
        auto& zone = open.panel().dragAndDrop;
        ASSERT_TRUE (open.window.dropFiles ({ path }, open.zone()));
        EXPECT_EQ (open.window.processor->sofaStatus().path, path);

        // The failure line starts with a space, as warningText builds it.
        const auto prefix = file == good ? "SOFA loaded: " : " Could not load ";
        const auto line = juce::StringArray::fromLines (zone.statusText)[file == good ? 2 : 4];
        EXPECT_TRUE (line.startsWith (prefix + juce::String ("/"))) << line;
        EXPECT_TRUE (line.endsWith ("/" + file.getFileName())) << line;
        EXPECT_TRUE (line.contains (ellipsis)) << line;
        EXPECT_LE (DragAndDrop::textFont().getStringWidthFloat (line), (float) zone.textArea().getWidth());
        open.window.saveSnapshot (file == good ? "options_long_path_loaded" : "options_long_path_failed");
    }
}

TEST (OptionsPanel, AClickOnTheZoneOpensAChooserForSofaFiles)
{
    OpenPanel open;
    auto& zone = open.panel().dragAndDrop;
    auto& p = *open.window.processor;
    // Uses the library's own dialog instead of the system one, so the test can search it and press
    // its buttons.
    zone.useNativeChooser = false;
    // A drop first gives the chooser a last folder; the broken file sits in the same data folder
    // as Pulse.sofa.
    ASSERT_TRUE (open.window.dropFiles ({ sofaFile ("fail-issue-75.sofa") }, open.zone()));

    open.window.click (open.zone());
    pumpMessages (30);
    auto* dialog = dynamic_cast<juce::FileChooserDialogBox*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    juce::FileBrowserComponent* browser = nullptr;
    // Searches recursively, because the browser sits below several levels of child components.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c) {
        if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (&c))
            browser = b;
        for (auto* child : c.getChildren())
            find (*child);
    };
    find (*dialog);
    ASSERT_NE (browser, nullptr);
    // Opens where the last file was, and offers SOFA files only.
    EXPECT_EQ (browser->getRoot(), juce::File (sofaFile ("Pulse.sofa")).getParentDirectory());
    EXPECT_TRUE (browser->isFileSuitable (juce::File (sofaFile ("Pulse.sofa"))));
    EXPECT_FALSE (browser->isFileSuitable (juce::File (sofaFile ("LICENSES.md"))));

    // Choosing a file loads it as a drop does.
    browser->setFileName ("Pulse.sofa");
    juce::TextButton* openButton = nullptr;
    // Looks two levels down from the dialog for the button captioned "Open".
    for (auto* child : dialog->getChildren())
        for (auto* inner : child->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (inner); button != nullptr && button->getButtonText() == "Open")
                openButton = button;
    ASSERT_NE (openButton, nullptr);
    openButton->triggerClick();
    pumpMessages (60);
    // The dialog must be closed once the file is chosen.
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_EQ (p.sofaStatus().path, sofaFile ("Pulse.sofa"));
    EXPECT_TRUE (p.sofaLoaded.load());
    expectShown (zone, loadedText (sofaFile ("Pulse.sofa"), 48000, 256, false));

    // A drag on the zone is no click; Cancel changes nothing.
    open.window.move (open.zone());
    open.window.press (open.zone());
    open.window.dragTo (open.zone().translated (30.0f, 0.0f));
    open.window.release (open.zone().translated (30.0f, 0.0f));
    pumpMessages (30);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    open.window.click (open.zone());
    pumpMessages (30);
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    // Leaving the modal state with 0 acts as Cancel; the stored set must stay as it was.
    juce::Component::getCurrentlyModalComponent()->exitModalState (0);
    pumpMessages (30);
    EXPECT_EQ (p.sofaStatus().path, sofaFile ("Pulse.sofa"));
    EXPECT_TRUE (p.sofaLoaded.load());
}

TEST (OptionsPanel, DragOverAndAwayTogglesTheOutline)
{
    OpenPanel open;
    const juce::StringArray files { sofaFile ("Pulse.sofa") };
    ASSERT_TRUE (open.window.dragFilesOver (files, open.zone()));
    EXPECT_TRUE (open.panel().dragAndDrop.dragHover);
    open.window.dragFilesAway (files);
    EXPECT_FALSE (open.panel().dragAndDrop.dragHover);
    // Dragging away removes the outline and loads nothing.
    EXPECT_EQ (open.window.processor->hrirType.load(), 0);
}

TEST (OptionsPanel, ClearReturnsToTheBuiltInHrir)
{
    OpenPanel open;
    auto& p = *open.window.processor;
    ASSERT_TRUE (open.window.dropFiles ({ sofaFile ("Pulse.sofa") }, open.zone()));
    ASSERT_TRUE (p.sofaLoaded.load());
    const auto loaded = open.panel().dragAndDrop.statusText;
    pumpMessages (1100); // the panel's once-a-second refresh keeps the report
    EXPECT_EQ (open.panel().dragAndDrop.statusText, loaded);
    open.window.saveSnapshot ("options_after_drop");

    // Cleared first, so the check below proves that Clear itself raised the flag.
    p.hrirChanged = false;
    open.window.click (centreOf (open.panel().textButtonClear, *open.window.editor));
    // Read right after the click with no pump, so Clear must update the text at once.
    EXPECT_EQ (open.panel().dragAndDrop.statusText, invitation);
    EXPECT_EQ (p.hrirType.load(), 0);
    EXPECT_FALSE (p.sofaLoaded.load());
    EXPECT_TRUE (p.sofaStatus().path.isEmpty());
    EXPECT_TRUE (p.hrirChanged.load());
    // Clear leaves the panel open.
    EXPECT_TRUE (open.panel().isVisible());
}

TEST (OptionsPanel, SnapshotOfTheDefaultPanel)
{
    // Six inputs with layout 2, the state this snapshot is drawn in.
    OpenPanel open (6, [] (VellicorAudioProcessor& p) { p.inputConfig = 2; });
    const auto image = open.window.snapshot();
    // The dark band behind the captions and the one-pixel rule at x 172.
    EXPECT_LT (image.getPixelAt (300, 90).getBrightness(), 0.35f);
    EXPECT_EQ (image.getPixelAt (172, 200), juce::Colour (0xffb9ac9a));
    open.window.saveSnapshot ("options_default");
}

TEST (WelcomePanel, Snapshot)
{
    EditorWindow w;
    // The click at this point must open the welcome panel, which the next line checks.
    w.click ({ 60.0f, 15.0f });
    ASSERT_TRUE (w.editor->welcomePanel.isVisible());
    const auto image = w.snapshot();
    // The card's red panel behind the title, drawn 80 % opaque.
    const auto red = image.getPixelAt (173, 200);
    EXPECT_GT (red.getRed(), 150);
    EXPECT_LT (red.getGreen(), 80);
    w.saveSnapshot ("welcome");
}

// The head tracker's row: the ticks and the port field store the settings, Recentre reaches the receiver, and the
// status line shows the receiver's answer (listening, or the port in use on a busy machine).
TEST (OptionsPanel, HeadTrackerControlsStoreTheSettingsAndShowTheStatus)
{
    // The receiver is enabled before the editor exists, so the row starts with a working receiver.
    OpenPanel open (2, [] (VellicorAudioProcessor& p) { p.enableHeadTrackerReceiver(); });
    auto& p = *open.window.processor;
    auto& row = open.panel().headTracker;
    // Off, the default port, and Recentre disabled while tracking is off.
    EXPECT_EQ (row.statusLabel.getText(), "Off");
    EXPECT_EQ (row.portField.getText(), "9000");
    EXPECT_FALSE (row.recentreButton.isEnabled());

    // A port chosen before switching on; out-of-range text puts the port back.
    row.portField.setText ("70000", juce::dontSendNotification);
    row.portField.onReturnKey();
    // 70000 is out of range, so both the stored port and the field go back to 9000.
    EXPECT_EQ (p.headTrackerSettings().port, 9000);
    EXPECT_EQ (row.portField.getText(), "9000");
    row.portField.setText ("39217", juce::dontSendNotification);
    row.portField.onReturnKey();
    EXPECT_EQ (p.headTrackerSettings().port, 39217);

    // Clicks On, Invert yaw and Invert roll, leaving pitch untouched.
    for (auto* tick : { &row.onButton, &row.invertYaw, &row.invertRoll })
        open.window.click (centreOf (*tick, *open.window.editor));
    const auto settings = p.headTrackerSettings();
    EXPECT_TRUE (settings.on);
    // Switching on does not open the receiver to the network; the status below shows 127.0.0.1.
    EXPECT_FALSE (settings.acceptFromNetwork);
    EXPECT_TRUE (settings.inverts.yaw && ! settings.inverts.pitch && settings.inverts.roll);
    EXPECT_TRUE (open.panel().isVisible()) << "a click on the row does not close the panel";
    EXPECT_TRUE (row.recentreButton.isEnabled());

    // 400 ms lets the receiver start and the row show its answer.
    pumpMessages (400);
    const auto status = row.statusLabel.getText();
    // Either answer passes, because the port may already be taken on the machine.
    EXPECT_TRUE (status == "Listening on 127.0.0.1:39217, 0 msg/s" || status == "Port 39217 is in use") << status;
    // The feed is active exactly when the row says it is listening.
    EXPECT_TRUE (p.headTrackerFeed.active.load() == status.startsWith ("Listening"));
    open.window.saveSnapshot ("options_head_tracker");

    // A second click on On switches tracking off, which must bring back "Off" and stop the feed.
    open.window.click (centreOf (row.onButton, *open.window.editor));
    pumpMessages (400);
    EXPECT_FALSE (p.headTrackerSettings().on);
    EXPECT_EQ (row.statusLabel.getText(), "Off");
    EXPECT_FALSE (p.headTrackerFeed.active.load());
}
