// The VST 2 declarations for the test host: Debian's fst headers, with two structs widened to the size that JUCE's
// hosting code assumes. JUCE allocates a speaker arrangement as sizeof (VstSpeakerArrangement) plus the speakers
// beyond eight, and hands plug-ins a VstPinProperties on its stack for them to fill; fst declares the arrangement
// with an open array of speakers and the pin properties without their reserved tail, so JUCE would write past
// both. Eight speakers inside the arrangement and 48 reserved bytes after the short label restore the sizes.
// Only the framework's VST 2 hosting source (compiled in the plug-in's shared code when the tests that load the
// plug-ins are configured) and those test programs read this header; the plug-in's VST 2 wrapper is compiled against
// fst unchanged, and the shipped binaries carry no hosting code.
#pragma once

#define speakers speakers[8]; char orvalinthUnusedTail
#define shortLabel shortLabel[8]; char orvalinthReserved[48]; char orvalinthUnusedShortLabelTail
#include <pluginterfaces/fst/aeffect.h>
#undef speakers
#undef shortLabel
