#pragma once

/**
    The ten input layouts the processor understands: how many input channels each reads and in which order the
    loudspeaker roles arrive. The index values are saved in projects ("idxInputConfig") and must keep their
    numbers; the renderer turns an index into its routing row (SpeakerRenderer::routingTable).

    Plain constants and pure functions: safe on every thread.
*/
namespace InputLayout
{
    enum Index : int
    {
        notChosen = -1,
        mono = 0,
        stereo = 1,
        lrcLfeLsrRsr = 2,
        lcrLsrRsrLfe = 3,
        clrLsrRsrLfe = 4,
        lrcLfeLsrRsrLssRss = 5,
        lcrLssRssLsrRsrLfe = 6,
        clrLssRssLsrRsrLfe = 7,
        lrLsrRsrCLfe = 8,
        lrLsrRsrCLfeLssRss = 9
    };

    constexpr int count = 10;

    /** The texts the options panel shows, by index; the multichannel names list the roles of channels 0, 1, 2... */
    constexpr const char* names[count] { "Mono",
                                         "Stereo",
                                         "L R C LFE Lsr Rsr",
                                         "L C R Lsr Rsr LFE",
                                         "C L R Lsr Rsr LFE",
                                         "L R C LFE Lsr Rsr Lss Rss",
                                         "L C R Lss Rss Lsr Rsr LFE",
                                         "C L R Lss Rss Lsr Rsr LFE",
                                         "L R Lsr Rsr C LFE",
                                         "L R Lsr Rsr C LFE Lss Rss" };

    constexpr int channelCounts[count] { 1, 2, 6, 6, 6, 8, 8, 8, 6, 8 };

    constexpr bool isValid (int index) noexcept { return index >= 0 && index < count; }

    /** Channels the layout reads; an index outside 0..9 (-1 included) reads eight, as layout 5. */
    constexpr int channelCount (int index) noexcept { return isValid (index) ? channelCounts[index] : 8; }

    /** Layout the renderer routes with; an index outside 0..9 routes as layout 5. */
    constexpr int rendererLayout (int index) noexcept { return isValid (index) ? index : lrcLfeLsrRsrLssRss; }

    /** The layout a host's input channel count implies: two channels are stereo, six and eight are 5.1 and 7.1 in
        the host's own order, any other count is mono (only channel 0 is heard). */
    constexpr int forHost (int hostInputChannels, bool hostIsLogic, bool hostIsProTools) noexcept
    {
        switch (hostInputChannels)
        {
            case 2: return stereo;
            case 6: return hostIsLogic ? lrLsrRsrCLfe : (hostIsProTools ? lcrLsrRsrLfe : lrcLfeLsrRsr);
            case 8: return hostIsLogic ? lrLsrRsrCLfeLssRss : (hostIsProTools ? lcrLssRssLsrRsrLfe : lrcLfeLsrRsrLssRss);
            default: return mono;
        }
    }
}
