// Input layouts: which layout a host's channel count selects, and that every channel lands in the slot of its role.

#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

using namespace ProcessorHarness;
using Host = juce::PluginHostType::HostType;

namespace
{
    // Slots by role, as the renderer numbers its sources.
    const std::map<std::string, int> slotOfRole { { "L", 0 },   { "R", 1 },   { "C", 2 },   { "Lss", 3 },
                                                  { "Lsr", 4 }, { "LFE", 5 }, { "Rsr", 6 }, { "Rss", 7 } };

    // One row per input layout: the index the processor stores, the name it must report, and the
    // roles of its input channels in channel order, separated by spaces.
    struct LayoutRow
    {
        int index;
        const char* name;
        const char* roles;   // of input channels 0, 1, 2...
    };

    // The rows are listed in index order, so layoutRows[i].index equals i. expectedSlots indexes
    // this array by layout index and relies on that order. Each name repeats its role string.
    const LayoutRow layoutRows[] {
        { 0, "Mono", "C" },
        { 1, "Stereo", "L R" },
        { 2, "L R C LFE Lsr Rsr", "L R C LFE Lsr Rsr" },
        { 3, "L C R Lsr Rsr LFE", "L C R Lsr Rsr LFE" },
        { 4, "C L R Lsr Rsr LFE", "C L R Lsr Rsr LFE" },
        { 5, "L R C LFE Lsr Rsr Lss Rss", "L R C LFE Lsr Rsr Lss Rss" },
        { 6, "L C R Lss Rss Lsr Rsr LFE", "L C R Lss Rss Lsr Rsr LFE" },
        { 7, "C L R Lss Rss Lsr Rsr LFE", "C L R Lss Rss Lsr Rsr LFE" },
        { 8, "L R Lsr Rsr C LFE", "L R Lsr Rsr C LFE" },
        { 9, "L R Lsr Rsr C LFE Lss Rss", "L R Lsr Rsr C LFE Lss Rss" },
    };

    // Maps the layout's roles, in channel order, to renderer slots, so slots[c] is the slot of
    // input channel c. For example, layout 3 "L C R Lsr Rsr LFE" gives {0, 2, 1, 4, 6, 5}.
    // layoutIndex must be 0 to 9, because it is not checked. An unknown role makes slotOfRole.at
    // throw std::out_of_range, which fails the test.
    std::vector<int> expectedSlots (int layoutIndex)
    {
        std::vector<int> slots;
        std::istringstream roles (layoutRows[layoutIndex].roles);

        // Extraction fails after the last role, and that ends the loop. Repeated spaces do not
        // produce empty roles.
        for (std::string role; roles >> role;)
            slots.push_back (slotOfRole.at (role));

        return slots;
    }

    // Channel 0 gets 0.125 and channel 7 gets 1.0. Each channel's value is distinct and nonzero,
    // so a slot shows which channel reached it. Multiples of 1/8 are exact in float, so the slot
    // checks can compare with exact equality.
    float channelValue (int channel) { return 0.125f * static_cast<float> (channel + 1); }

    // Every channel carries its own constant; one block is rendered.
    void renderMarkedBlock (VellicorAudioProcessor& processor, int bufferChannels)
    {
        // The buffer may have more channels than the processor has inputs, because two outputs
        // need at least two channels. Only input channels are marked; the others stay zero.
        auto signal = silence (bufferChannels, 256);

        for (int c = 0; c < processor.getTotalNumInputChannels(); ++c)
            std::fill (signal[static_cast<size_t> (c)].begin(), signal[static_cast<size_t> (c)].end(), channelValue (c));

        // Renders one 256-sample block. A pending layout change (layoutChanged raised) is applied
        // inside this block.
        process (processor, signal, 256);
    }

    // The slots hold exactly the channels the layout reads, each in the slot of its role; the rest are silent.
    void expectSlotsFollow (const VellicorAudioProcessor& processor, int layoutIndex)
    {
        const auto slots = expectedSlots (layoutIndex);
        // Slots the layout does not read keep 0.
        std::vector<float> expected (8, 0.0f);

        // For stereo (layout 1) the slots are {0, 1}, so expected[0] becomes 0.125 and expected[1]
        // becomes 0.25.
        for (size_t c = 0; c < slots.size(); ++c)
            expected[static_cast<size_t> (slots[c])] = channelValue (static_cast<int> (c));

        // A monitored (or dropped) LFE channel does not reach the panner: its slot is silent there.
        if (processor.lfeMode.load() != LfeMonitor::rear)
            expected[SpeakerRenderer::lfeSlot] = 0.0f;

        // Only the first and last samples of the 256-sample block are checked in each slot.
        // Because each channel is constant, these two samples stand for the whole block.
        for (int slot = 0; slot < 8; ++slot)
        {
            SCOPED_TRACE ("slot " + std::to_string (slot));
            const float* data = processor.renderer.slotBuffers[slot];
            EXPECT_EQ (data[0], expected[static_cast<size_t> (slot)]);
            EXPECT_EQ (data[255], expected[static_cast<size_t> (slot)]);
        }
    }
}

// Checks that the table here agrees with InputLayout's names and channel counts, and that
// out-of-range indices fall back to eight channels.
TEST (InputLayout, NamesAndChannelCountsAreTheSavedOnes)
{
    // This is an ASSERT rather than an EXPECT, so the loop below never reads names past the end
    // when the count differs.
    ASSERT_EQ (InputLayout::count, 10);

    for (const auto& row : layoutRows)
    {
        SCOPED_TRACE (row.name);
        EXPECT_STREQ (InputLayout::names[row.index], row.name);
        // A layout's channel count is the number of roles in its row, for example 6 for "L R Lsr
        // Rsr C LFE".
        EXPECT_EQ (InputLayout::channelCount (row.index), static_cast<int> (expectedSlots (row.index).size()));
    }

    // Values from damaged states read as eight channels routed as layout 5.
    for (int index : { -1, -7, 10, 42 })
    {
        EXPECT_EQ (InputLayout::channelCount (index), 8);
        EXPECT_EQ (InputLayout::rendererLayout (index), 5);
    }
}

// Applies each layout in turn on one 8-input processor, so every layout finds all the channels it
// reads.
TEST (InputLayout, EveryLayoutRoutesEachChannelToTheSlotOfItsRole)
{
    auto processor = make (8, 2);

    for (const auto& row : layoutRows)
    {
        SCOPED_TRACE (row.name);
        // The value is stored before the flag is raised; the block consumes the flag and applies
        // the value.
        processor->inputConfig = row.index;
        processor->layoutChanged = true;
        renderMarkedBlock (*processor, 8);

        // The block clears the flag once it has applied the layout.
        EXPECT_FALSE (processor->layoutChanged.load());
        EXPECT_EQ (processor->layoutChannels.load(), InputLayout::channelCount (row.index));
        expectSlotsFollow (*processor, row.index);
    }
}

TEST (InputLayout, HostChannelCountAndApplicationChooseTheLayout)
{
    struct Case
    {
        const char* what;
        Host host;
        int inputs;
        int expectedLayout;
    };

    // Counts other than 1, 2, 6 and 8 fall back to layout 0, which reads only channel 0 as the
    // centre. Six and eight channels choose a host-specific channel order.
    const Case cases[] {
        { "stereo in any host", Host::UnknownHost, 2, 1 },
        { "stereo in Logic", Host::AppleLogic, 2, 1 },
        { "one channel is the centre", Host::UnknownHost, 1, 0 },
        { "three channels: channel 0 only", Host::UnknownHost, 3, 0 },
        { "four channels: channel 0 only", Host::UnknownHost, 4, 0 },
        { "five channels: channel 0 only", Host::UnknownHost, 5, 0 },
        { "seven channels: channel 0 only", Host::UnknownHost, 7, 0 },
        { "ten channels: channel 0 only", Host::UnknownHost, 10, 0 },
        { "six elsewhere", Host::UnknownHost, 6, 2 },
        { "six in Logic: centre on channel 4", Host::AppleLogic, 6, 8 },
        { "six in Pro Tools: centre on channel 1", Host::AvidProTools, 6, 3 },
        { "eight elsewhere: LFE on channel 3, heard from behind", Host::UnknownHost, 8, 5 },
        { "eight in Logic", Host::AppleLogic, 8, 9 },
        { "eight in Pro Tools", Host::AvidProTools, 8, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The "after prepareToPlay" message below shows the layout is already chosen when make
        // returns.
        auto processor = make (c.inputs, 2, defaultRate, c.host);

        EXPECT_EQ (processor->inputConfig.load(), c.expectedLayout) << "after prepareToPlay";
        EXPECT_EQ (processor->layoutChannels.load(), InputLayout::channelCount (c.expectedLayout));

        // Two outputs need at least two buffer channels. With a single input, channel 1 stays
        // silent.
        renderMarkedBlock (*processor, std::max (c.inputs, 2));
        // The block must keep the layout chosen at prepare, not detect a different one.
        EXPECT_EQ (processor->inputConfig.load(), c.expectedLayout);
        EXPECT_FALSE (processor->layoutChanged.load());
        expectSlotsFollow (*processor, c.expectedLayout);
    }
}

// For these hosts prepare leaves the layout undetected (-1, zero channels). The first block
// detects it, and six channels there give layout 2, the same as an unknown host.
TEST (InputLayout, CubaseAndNuendoChooseInTheFirstBlock)
{
    for (auto host : { Host::SteinbergCubase4, Host::SteinbergCubase5, Host::SteinbergCubaseGeneric,
                       Host::SteinbergNuendo3, Host::SteinbergNuendoGeneric })
    {
        // The host enum is traced as its number.
        SCOPED_TRACE (static_cast<int> (host));
        auto processor = make (6, 2, defaultRate, host);
        EXPECT_EQ (processor->inputConfig.load(), -1) << "prepareToPlay leaves the choice to the first block";
        EXPECT_EQ (processor->layoutChannels.load(), 0);

        renderMarkedBlock (*processor, 6);
        EXPECT_EQ (processor->inputConfig.load(), 2);
        expectSlotsFollow (*processor, 2);
    }
}

TEST (InputLayout, HostChangesItsChannelCount)
{
    struct Case
    {
        const char* what;
        Host host;
        int inputsBefore;
        int layoutBefore;   // stored by the user (or a saved state) before the change
        int inputsAfter;
        int expectedLayout;
    };

    // In every case a stored layout is kept when its channel count fits the new input count.
    // Otherwise it is detected again for the host. For example, layout 5 needs 8 channels, so with
    // 2 inputs stereo is chosen. The damaged value 42 counts as 8 channels, so it survives 8
    // inputs but not 2.
    const Case cases[] {
        { "eight to two while 7.1 is applied: stereo", Host::UnknownHost, 8, 5, 2, 1 },
        { "layout 6 and the host drops to six: default order", Host::UnknownHost, 8, 6, 6, 2 },
        { "layout 6 and the host drops to six in Logic", Host::AppleLogic, 8, 6, 6, 8 },
        { "layout 6 and the host drops to six in Pro Tools", Host::AvidProTools, 8, 6, 6, 3 },
        { "stereo stays stereo when the host offers six", Host::UnknownHost, 2, 1, 6, 1 },
        { "mono chosen for six channels stays mono", Host::UnknownHost, 6, 0, 6, 0 },
        { "a damaged layout with eight channels routes as layout 5", Host::UnknownHost, 8, 42, 8, 42 },
        { "a damaged layout with two channels is detected again", Host::UnknownHost, 8, 42, 2, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = make (c.inputsBefore, 2, defaultRate, c.host);
        // Stores the layout and raises the flag, as the options panel does. The block below
        // applies it before the host changes.
        processor->inputConfig = c.layoutBefore;
        processor->layoutChanged = true;
        renderMarkedBlock (*processor, std::max (c.inputsBefore, 2));

        // The host now reports a different number of input and output channels.
        setHost (*processor, c.inputsAfter, 2);
        renderMarkedBlock (*processor, std::max (c.inputsAfter, 2));

        EXPECT_EQ (processor->inputConfig.load(), c.expectedLayout);
        EXPECT_EQ (processor->layoutChannels.load(), InputLayout::channelCount (c.expectedLayout));
        // For the damaged value 42 rendererLayout gives 5, as the first test checks, so
        // expectedSlots gets a valid row index.
        expectSlotsFollow (*processor, InputLayout::rendererLayout (c.expectedLayout));
    }
}

TEST (InputLayout, DetectingTheSameLayoutStillClearsTheSlots)
{
    auto processor = make (2, 2);
    renderMarkedBlock (*processor, 2);
    // Two inputs in an unknown host detect stereo.
    ASSERT_EQ (processor->inputConfig.load(), 1);

    // Leftovers in slots that stereo does not use must not survive a detection.
    std::fill (processor->renderer.slotBuffers[5], processor->renderer.slotBuffers[5] + 256, 1.0f);
    // Detection runs directly here, outside a block. It picks stereo again but still zeroes slot
    // 5.
    processor->detectInputLayout();

    EXPECT_EQ (processor->inputConfig.load(), 1);
    EXPECT_FALSE (processor->layoutChanged.load());
    EXPECT_EQ (processor->renderer.slotBuffers[5][0], 0.0f);
    EXPECT_EQ (processor->renderer.slotBuffers[5][255], 0.0f);
}

// A layout stored between blocks is applied by the next block, including a switch from 8-channel
// routing to stereo and back to 8 channels.
TEST (InputLayout, ALayoutChangedDuringABlockIsAppliedAtTheNext)
{
    auto processor = make (8, 2);
    renderMarkedBlock (*processor, 8);

    // The options panel stores the value, then raises the flag; the audio thread takes the flag before it reads.
    processor->inputConfig = 1;
    processor->layoutChanged = true;
    // All eight channels are marked, but with stereo applied only channels 0 and 1 may reach
    // slots.
    renderMarkedBlock (*processor, 8);
    expectSlotsFollow (*processor, 1);

    // Layout 9 needs eight channels, which this processor offers.
    processor->inputConfig = 9;
    processor->layoutChanged = true;
    renderMarkedBlock (*processor, 8);
    expectSlotsFollow (*processor, 9);
}
