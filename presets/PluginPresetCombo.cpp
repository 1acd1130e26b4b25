/*
 * A combo box that paints all of itself: background, outline, the "*" mark, the text and the
 * arrow. It shrinks JUCE's own label to nothing and builds its own pop-up, so a choice goes to the
 * editor's preset manager rather than straight into the selection. Falls back to a plain async
 * selection when the editor has no manager.
 */
#include "presets/PluginPresetCombo.h"

#include "editor/PluginEditor.h"
#include "look/PluginLookAndFeel.h"
#include "presets/PluginPresetManager.h"

namespace cmn
{

namespace
{
// JUCE's combo box keeps its text label private; it is the box's only Label child.
juce::Label* findTextLabel (juce::ComboBox& box)
{
    // Returns the first Label child, or nullptr when there is none.
    for (auto* child : box.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;
    return nullptr;
}
} // namespace

PluginPresetCombo::PluginPresetCombo (PluginEditor& editorToUse)
    : juce::ComboBox (juce::String()),
      editor (editorToUse)
{
    setOpaque (true);
}

PluginPresetCombo::~PluginPresetCombo() = default;

void PluginPresetCombo::paint (juce::Graphics& g)
{
    auto& lf = *PluginLookAndFeel::getInstance();
    const auto bounds = getLocalBounds().toFloat();
    const int w = getWidth();
    const int h = getHeight();

    // Square corners when the box sits in a ChoicePropertyComponent, a 3-pixel radius elsewhere.
    const float corner = findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
    g.setColour (lf.backgroundColour);
    g.fillRoundedRectangle (bounds, corner);
    g.setColour (lf.outlineColour);
    // The half-pixel inset keeps the 1-pixel stroke inside the bounds, and jmax stops the size
    // going negative for a tiny box.
    g.drawRoundedRectangle (bounds.getX() + 0.5f, bounds.getY() + 0.5f, juce::jmax (0.0f, bounds.getWidth() - 1.0f),
        juce::jmax (0.0f, bounds.getHeight() - 1.0f), corner, 1.0f);

    if (modified)
    {
        g.setColour (lf.highlightColour);
        g.setFont (lf.boldFont);
        g.drawText ("*", juce::Rectangle<int> (0, 0, markWidth, h), juce::Justification::centred, true);
    }

    auto* label = findTextLabel (*this);
    // While the label is being edited, no text is painted.
    if (label == nullptr || ! label->isBeingEdited())
    {
        auto text = getText();
        if (text.isEmpty())
            text = getTextWhenNothingSelected();
        if (text.isNotEmpty())
        {
            g.setColour (lf.textColour);
            g.setFont (lf.font);
            g.drawFittedText (text, juce::Rectangle<int> (markWidth, 0, w, h), juce::Justification::centredLeft, 1, 0.0f);
        }
    }

    // The arrow is a V 14 pixels wide and 5 deep, centred 20 pixels from the right edge. For
    // example, with h = 24 it runs from y 10 down to y 15 and back.
    const int m = h / 2;
    juce::Path arrow;
    arrow.startNewSubPath (static_cast<float> (w - 27), static_cast<float> (m - 2));
    arrow.lineTo (static_cast<float> (w - 20), static_cast<float> (m + 3));
    arrow.lineTo (static_cast<float> (w - 13), static_cast<float> (m - 2));
    g.setColour (lf.textColour.withAlpha (isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (2.0f));
}

void PluginPresetCombo::resized()
{
    // The box draws its text itself; JUCE's label is never seen.
    if (auto* label = findTextLabel (*this))
        label->setBounds (0, 0, 0, 0);
}

void PluginPresetCombo::showPopup()
{
    // Works on a copy of the root menu, so the ticks set here do not change the stored menu.
    auto menu = *getRootMenu();
    if (menu.getNumItems() > 0)
    {
        const int selectedId = getSelectedId();
        // The iterator also walks submenus. Headings and separators have id 0 and are skipped, and
        // only the selected id ends up ticked.
        for (juce::PopupMenu::MenuItemIterator iterator (menu, true); iterator.next();)
        {
            auto& item = iterator.getItem();
            if (item.itemID != 0)
                item.isTicked = item.itemID == selectedId;
        }
    }
    else
    {
        // With no presets, the pop-up shows a single disabled item carrying the no-choices text.
        menu.addItem (1, getTextWhenNoChoicesAvailable(), false, false);
    }

    auto& lf = getLookAndFeel();
    menu.setLookAndFeel (&lf);
    auto* label = findTextLabel (*this);
    jassert (label != nullptr);
    // Without the label, the menu falls back to options that simply target this box.
    auto options = label != nullptr ? lf.getOptionsForComboBoxPopupMenu (*this, *label)
                                    : juce::PopupMenu::Options().withTargetComponent (this);
    // Parenting to the editor keeps the menu inside it. forComponent passes null to the callback
    // if this box has been deleted.
    menu.showMenuAsync (options.withParentComponent (&editor),
        juce::ModalCallbackFunction::forComponent (popupMenuFinishedCallback, this));
}

void PluginPresetCombo::popupMenuFinishedCallback (int result, PluginPresetCombo* combo)
{
    if (combo == nullptr)
        return;

    // A result of 0 means the menu was dismissed without a choice.
    combo->hidePopup();
    if (result == 0)
        return;

    // The manager may ask about unsaved changes first; the selection moves only when it loads.
    if (auto* manager = combo->editor.getPresetManager())
        manager->selectPresetWithPrompt (result);
    else
        combo->setSelectedId (result, juce::sendNotificationAsync);
}

} // namespace cmn
