// The standalone program's file player bar in the framework's plug-in holder, without an audio device: what it
// says without a device, the files it takes by drag, and a snapshot.

#include "standalone/FilePlayerBar.h"
#include "support/AudioFiles.h"

#include <gtest/gtest.h>

TEST (FilePlayerBar, SaysWhyAFileDoesNotPlay)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("orvalinth-bar", "");
    ASSERT_TRUE (folder.createDirectory());
    const auto stereo = folder.getChildFile ("stereo.wav");
    ASSERT_TRUE (writeAudio (stereo.getFullPathName().toStdString(), noise (2, 100, 1), 48000.0, 16));

    juce::StandalonePluginHolder holder (nullptr, false);
    holder.deviceManager.closeAudioDevice(); // as on a machine without a sound card
    FilePlayerBar bar (holder);
    bar.setSize (500, FilePlayerBar::height);

    EXPECT_EQ (bar.status.getText(), "No file: the audio input is heard");
    EXPECT_FALSE (bar.playButton.isEnabled());
    EXPECT_TRUE (bar.isInterestedInFileDrag ({ stereo.getFullPathName() }));
    EXPECT_TRUE (bar.isInterestedInFileDrag ({ "/music/Mix.FLAC" }));
    EXPECT_FALSE (bar.isInterestedInFileDrag ({ "/music/notes.txt" }));

    EXPECT_FALSE (bar.openFile (stereo));
    EXPECT_EQ (bar.status.getText(), "No audio device: choose one in the audio settings");
    EXPECT_FALSE (bar.player.hasFile());

    const auto image = bar.createComponentSnapshot (bar.getLocalBounds());
    const auto file = juce::File (ORVALINTH_SNAPSHOT_DIR).getChildFile ("standalone_player_bar.png");
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    EXPECT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (image, out));

    folder.deleteRecursively();
}
