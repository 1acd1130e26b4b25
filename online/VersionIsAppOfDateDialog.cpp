#include "online/VersionIsAppOfDateDialog.h"

#include "editor/FullClientDialog.h"

namespace cmn
{
namespace
{
constexpr int padding = 10; // around the button row
constexpr int buttonRowHeight = 24;
constexpr int buttonUnits = 11; // the row's width in units: gap 4, button 3, rest 4
} // namespace

void VersionIsAppOfDateDialog::show (juce::Component* parent, const juce::String& message)
{
    if (parent == nullptr)
        return;

    FullClientDialog::show (parent, overlayTitle, new VersionIsAppOfDateDialog (parent, message), true, true, 0.25f);
}

VersionIsAppOfDateDialog::VersionIsAppOfDateDialog (juce::Component* parentComponent, const juce::String& text)
    : parent (parentComponent),
      message (text)
{
    okButton.onClick = [this] {
        // The overlay deletes this dialog when it closes; close it on a later loop turn,
        // never inside the button's own click handler.
        juce::MessageManager::callAsync ([safe = SafePointer<VersionIsAppOfDateDialog> (this)] {
            if (safe != nullptr)
                FullClientDialog::closeEnclosingDialog (safe.getComponent());
        });
    };
    addAndMakeVisible (okButton);
    setSize (500, 200);
}

VersionIsAppOfDateDialog::~VersionIsAppOfDateDialog() = default;

void VersionIsAppOfDateDialog::paint (juce::Graphics& g)
{
    FullClientDialog::paintMessagePanel (g, getLocalBounds(), message, maxLines, 1.0f);
}

void VersionIsAppOfDateDialog::resized()
{
    const auto area = getLocalBounds().reduced (padding);
    auto row = area.getHeight() < buttonRowHeight ? area : area.withTop (area.getBottom() - buttonRowHeight);
    const int unit = area.getWidth() / buttonUnits;

    row.removeFromLeft (4 * unit);
    okButton.setBounds (row.removeFromLeft (3 * unit));
}

} // namespace cmn
