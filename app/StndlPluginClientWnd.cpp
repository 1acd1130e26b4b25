/*
 * Hosts the processor's editor as the main window's content. The constructor takes the editor from
 * the holder's processor and listens to its moves and resizes, so this component always takes the
 * editor's transformed size. When the processor has a potential feedback loop, it also follows the
 * holder's shouldMuteInput value. Each mute change, and construction itself, goes through
 * inputMutedChanged, which sets the owner window's limits and the toolbar indicator. The
 * destructor tells the processor before the editor is deleted.
 */
#include "app/StndlPluginClientWnd.h"

#include "app/StndlPluginFrameWnd.h"
#include "editor/PluginEditor.h"
#include "editor/PluginToolbar.h"
#include "look/BinResManager.h"
#include "processor/PluginProcessor.h"

namespace cmn
{
StndlPluginClientWnd::StndlPluginClientWnd (StndlPluginFrameWnd& ownerWindow)
    : owner (ownerWindow)
{
    auto* holder = owner.getPluginHolder();
    editor.reset (holder->processor->createEditorIfNeeded());
    // The value is shared with the holder, but changes reach valueChanged only once the listener
    // is added below.
    inputMutedValue.referTo (holder->shouldMuteInput);

    if (editor != nullptr)
    {
        editor->addComponentListener (this);
        setSize (getEditorAreaHere().getWidth(), getEditorAreaHere().getHeight());
        addAndMakeVisible (editor.get());
    }

    bool muted = false;

    if (holder->processorHasPotentialFeedbackLoop)
    {
        inputMutedValue.addListener (this);
        muted = static_cast<bool> (inputMutedValue.getValue());
    }

    // Run even when the mute is not followed, so the window's limits and the hidden indicator are
    // set once at start.
    inputMutedChanged (muted);
}

StndlPluginClientWnd::~StndlPluginClientWnd()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        // Told first, so the processor stops reporting this editor as its active one before it is
        // destroyed.
        owner.getPluginHolder()->processor->editorBeingDeleted (editor.get());
        editor.reset();
    }
}

juce::Rectangle<int> StndlPluginClientWnd::getEditorAreaHere() const
{
    // Needs a non-null editor; every caller checks it or is the editor's own listener call.
    return getLocalArea (editor.get(), editor->getLocalBounds());
}

void StndlPluginClientWnd::inputMutedChanged (bool muted)
{
    shouldShowNotification = muted;

    if (editor == nullptr)
        return;

    const auto rect = getEditorAreaHere();

    if (auto* limits = editor->getConstrainer())
    {
        const auto border = owner.getContentComponentBorder();
        const int extraW = border.getLeftAndRight();
        const int extraH = border.getTopAndBottom();
        // The window's border is added to the editor's limits: a minimum width of 300 with a 4 + 4
        // border gives 308. Minimums below 10 become 10; maximums are not clamped.
        owner.setResizeLimits (std::max (10, limits->getMinimumWidth() + extraW),
            std::max (10, limits->getMinimumHeight() + extraH),
            limits->getMaximumWidth() + extraW, limits->getMaximumHeight() + extraH);
    }

    setSize (rect.getWidth(), rect.getHeight());

    if (auto* pluginEditor = dynamic_cast<PluginEditor*> (editor.get()))
    {
        if (auto* toolbar = pluginEditor->getToolbar())
        {
            if (auto* indicator = toolbar->getInputMutedButton())
            {
                indicator->setVisible (muted);
                // Lays the toolbar out again for the indicator's changed visibility.
                toolbar->resized();
            }
        }
    }
}

void StndlPluginClientWnd::showAudioSettingsDialog (juce::Component* parent)
{
    if (auto* holder = owner.getPluginHolder())
        holder->showAudioSettingsDialog (parent);
}

void StndlPluginClientWnd::valueChanged (juce::Value& value)
{
    inputMutedChanged (static_cast<bool> (value.getValue()));
}

void StndlPluginClientWnd::componentMovedOrResized (juce::Component&, bool, bool)
{
    const auto rect = getEditorAreaHere();
    setSize (rect.getWidth(), rect.getHeight());
}

void StndlPluginClientWnd::resized()
{
    if (editor == nullptr)
        return;

    // The content's area in the editor's own coordinates, placed where the content's
    // top-left corner lands once the editor's transform is undone.
    const auto r = getLocalBounds().toFloat();
    const auto topLeft = r.getTopLeft().transformedBy (editor->getTransform().inverted());
    editor->setBoundsConstrained (editor->getLocalArea (this, r).withPosition (topLeft).toNearestInt());
}

void StndlPluginClientWnd::parentHierarchyChanged()
{
    if (getParentComponent() == nullptr)
        return;

    // The product logo becomes the window icon; a missing picture gives an empty icon.
    auto* pluginEditor = dynamic_cast<PluginEditor*> (editor.get());
    if (pluginEditor == nullptr)
        return;
    auto* processor = &pluginEditor->getPluginProcessor();

    const auto logo = BinResManager::getImage (processor->getLogoImageId());
    owner.setIcon (logo);

    // The native peer exists only once the window is on the desktop, so its icon is set only then.
    if (auto* peer = owner.getPeer())
        peer->setIcon (logo);
}
} // namespace cmn
