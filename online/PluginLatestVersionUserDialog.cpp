/*
 * Shows the news of a newer version in its own window. show() fills DialogWindow::LaunchOptions
 * with a new dialog that owns copies of the download address, product name and release notes, then
 * launches the window asynchronously. The window owns the dialog and deletes it when closed.
 * Clicks reach buttonClicked(), which ends the window's modal state with 1 for OK, then opens the
 * copied address, or with 0 for Cancel.
 */
#include "online/PluginLatestVersionUserDialog.h"

#include "look/BinResManager.h"
#include "look/PluginLookAndFeel.h"
#include "online/OnlineUtils.h"
#include "online/PluginLatestVersionChecker.h"

namespace cmn
{
namespace
{
constexpr int iconId = 64002;
constexpr float labelFontHeight = 15.0f;

void setUpLabel (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (juce::Font (labelFontHeight, juce::Font::plain));
    label.setJustificationType (juce::Justification::topLeft);
    label.setEditable (false, false, false);
}
} // namespace

void PluginLatestVersionUserDialog::show (PluginLatestVersionChecker* owner, const VersionNumber&,
    const juce::String& productName, const juce::String& releaseNotes,
    const char*)
{
    if (owner == nullptr)
        return;

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::String ("A new version of '_VER_' is available").replace ("_VER_", productName);
    options.dialogBackgroundColour = PluginLookAndFeel::getInstance()->backgroundColour;
    // The window owns the content; the address is read from the checker here, once.
    options.content.setOwned (new PluginLatestVersionUserDialog (owner->getDownloadUrl(), productName, releaseNotes));
    options.componentToCentreAround = nullptr;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.useBottomRightCornerResizer = false;

    // The window is sized for JUCE's own title bar before it switches to the native one, which
    // would leave the content 2 px wider and 28 px higher than designed: fit it again.
    if (auto* window = options.launchAsync())
        window->setContentComponentSize (dialogWidth, dialogHeight);
}

PluginLatestVersionUserDialog::PluginLatestVersionUserDialog (const juce::String& url, const juce::String& productName,
    const juce::String& releaseNotes)
    : downloadUrl (url)
{
    // "_VER_" in the fixed text is replaced by the product name.
    setUpLabel (contentLabel,
        juce::String ("A new version of '_VER_' is available - would you like to download it?")
            .replace ("_VER_", productName));
    addAndMakeVisible (contentLabel);

    okButton.setButtonText ("OK");
    cancelButton.setButtonText ("Cancel");
    // Both buttons report to this dialog; the destructor removes it again.
    for (auto* button : { &okButton, &cancelButton })
    {
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    setUpLabel (changeLogLabel, "Release Notes:");
    addAndMakeVisible (changeLogLabel);

    changeLogEditor.setMultiLine (true, true);
    changeLogEditor.setReturnKeyStartsNewLine (true);
    changeLogEditor.setReadOnly (true);
    changeLogEditor.setScrollbarsShown (true);
    changeLogEditor.setCaretVisible (false);
    changeLogEditor.setPopupMenuEnabled (false);
    changeLogEditor.setText (releaseNotes, true);
    addAndMakeVisible (changeLogEditor);

    // The icon may be null; paint() skips it then.
    icon = BinResManager::getSvgDrawable (iconId, 1.0f);
    setSize (dialogWidth, dialogHeight);
}

PluginLatestVersionUserDialog::~PluginLatestVersionUserDialog()
{
    okButton.removeListener (this);
    cancelButton.removeListener (this);
}

void PluginLatestVersionUserDialog::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->backgroundColour);

    // Stretched into a fixed 64×64 square, whatever the picture's proportions.
    if (icon != nullptr)
        icon->drawWithin (g, { 20.0f, 17.0f, 64.0f, 64.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
}

void PluginLatestVersionUserDialog::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Fixed layout for the 518×269 design size. Only the buttons follow the actual size: at design
    // size OK sits at (340, 232) and Cancel at (424, 232), ending 24 px from the right edge.
    contentLabel.setBounds (88, 40, 397, 51);
    changeLogLabel.setBounds (22, 92, 341, 24);
    changeLogEditor.setBounds (24, 112, 476, 102);
    okButton.setBounds (w - 178, h - 37, 70, 28);
    cancelButton.setBounds (w - 94, h - 37, 70, 28);
}

void PluginLatestVersionUserDialog::buttonClicked (juce::Button* button)
{
    // Used outside a DialogWindow, the dialog ignores clicks.
    auto* window = findParentComponentOfClass<juce::DialogWindow>();
    if (window == nullptr)
        return;

    if (button == &okButton)
    {
        // Copied first: ending the modal state deletes the window and this dialog with it.
        const auto url = downloadUrl;
        window->exitModalState (1);
        // Uses the local copy, as this dialog no longer exists.
        OnlineUtils::openInWebBrowser (url);
    }
    else if (button == &cancelButton)
    {
        window->exitModalState (0);
    }
}

} // namespace cmn
