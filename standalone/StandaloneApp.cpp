// The standalone program: the framework's plug-in window and audio settings, with our own defaults (see
// StandaloneSettings.h) and a file player below the plug-in (FilePlayerBar.h). Same settings file as the framework's own program, so existing settings carry over.

#include "standalone/FilePlayerBar.h"
#include "standalone/StandaloneSettings.h"

namespace
{
/** The framework's window content (the plug-in's editor) with the file player's bar below it. */
class PlayerContent : public juce::Component
{
public:
    PlayerContent (juce::Component* pluginContent, juce::StandalonePluginHolder& holder)
        : content (pluginContent), bar (holder)
    {
        addAndMakeVisible (*content);
        addAndMakeVisible (bar);
        fitToContent();
    }

    void childBoundsChanged (juce::Component* child) override
    {
        if (child == content.get())
            fitToContent();
    }

    void resized() override
    {
        content->setTopLeftPosition (0, 0);
        bar.setBounds (0, content->getHeight(), getWidth(), FilePlayerBar::height);
    }

private:
    void fitToContent() { setSize (juce::jmax (content->getWidth(), 480), content->getHeight() + FilePlayerBar::height); }

    std::unique_ptr<juce::Component> content;
    FilePlayerBar bar;
};

class OrvalinthStandaloneApp : public juce::JUCEApplication
{
public:
    OrvalinthStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto* settings = appProperties.getUserSettings();
        StandaloneSettings::applyDefaults (*settings);

        juce::StandalonePluginHolder::PluginInOuts channels[] { JucePlugin_PreferredChannelConfigurations };
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId), settings,
            false, juce::String(), nullptr,
            juce::Array<juce::StandalonePluginHolder::PluginInOuts> (channels, juce::numElementsInArray (channels)));
        // The window keeps its content; the player's bar goes below it.
        auto* pluginContent = mainWindow->getContentComponent();
        mainWindow->setContentComponent (nullptr, false, false);
        mainWindow->setContentOwned (new PlayerContent (pluginContent, *mainWindow->getPluginHolder()), true);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // A modal dialog still open (audio settings, a file chooser): close it, then ask again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new OrvalinthStandaloneApp(); }
