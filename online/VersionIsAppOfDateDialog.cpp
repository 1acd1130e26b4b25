#include "online/VersionIsAppOfDateDialog.h"

#include "editor/FullClientDialog.h"
#include "look/PluginLookAndFeel.h"

namespace cmn
{
namespace
{
constexpr int padding = 10;       // around the panel's content and the button row
constexpr int textTop = 30;       // top of the text area, from the panel's top
constexpr int buttonRowHeight = 24;
constexpr int buttonUnits = 11;   // the row's width in units: gap 4, button 3, rest 4
const juce::Colour badgeColour { 0x6600b0b9 };
} // namespace

void VersionIsAppOfDateDialog::show(juce::Component* parent, const juce::String& message)
{
    if (parent == nullptr)
        return;

    FullClientDialog::show(parent, overlayTitle, new VersionIsAppOfDateDialog(parent, message), true, true, 0.25f);
}

VersionIsAppOfDateDialog::VersionIsAppOfDateDialog(juce::Component* parentComponent, const juce::String& text)
    : parent(parentComponent), message(text)
{
    okButton.onClick = [this]
    {
        // The overlay deletes this dialog when it closes; close it on a later loop turn,
        // never inside the button's own click handler.
        juce::MessageManager::callAsync([safe = SafePointer<VersionIsAppOfDateDialog>(this)]
        {
            if (safe != nullptr)
                FullClientDialog::closeEnclosingDialog(safe.getComponent());
        });
    };
    addAndMakeVisible(okButton);
    setSize(500, 200);
}

VersionIsAppOfDateDialog::~VersionIsAppOfDateDialog() = default;

VersionIsAppOfDateDialog::PanelLayout VersionIsAppOfDateDialog::layoutMessagePanel(juce::Rectangle<int> bounds)
{
    const int x = bounds.getX();
    const int y = bounds.getY();
    const int h = bounds.getHeight();
    int textWidth = juce::jmax(0, bounds.getWidth() - 2 * padding);
    const int badgeSpace = h - 60; // the badge is a square as high as the panel less 60 px

    if (h >= 40 && badgeSpace > 0)
    {
        const int side = juce::jmin(badgeSpace, textWidth);
        textWidth -= side;
        const int inset = badgeSpace / 6;
        return { { x + padding + inset, y + padding + inset, juce::jmax(0, side - 2 * inset),
                   juce::jmax(0, badgeSpace - 2 * inset) },
                 { x + padding + side, y + textTop, textWidth, juce::jmax(0, h - 100) } };
    }

    return { { x + padding, y + padding, 0, 0 }, { x + padding, y + textTop, textWidth, 0 } };
}

void VersionIsAppOfDateDialog::paint(juce::Graphics& g)
{
    auto* look = PluginLookAndFeel::getInstance();
    g.fillAll(look->backgroundColour);

    const auto layout = layoutMessagePanel(getLocalBounds());
    const auto badge = layout.badge.toFloat();

    juce::Path path;
    path.addEllipse(badge);
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText(look->boldFont.withHeight(0.9f * badge.getHeight()), "?", badge.getX(), badge.getY(),
                         badge.getWidth(), badge.getHeight(), juce::Justification::centred, 1);
    glyphs.createPath(path);
    path.setUsingNonZeroWinding(false); // the glyph is cut out of the disc
    g.setColour(badgeColour);
    g.fillPath(path);

    g.setColour(look->textColour);
    g.setFont(look->font);
    g.drawFittedText(message, layout.text, juce::Justification::centredLeft, maxLines, 1.0f);
}

void VersionIsAppOfDateDialog::resized()
{
    const auto area = getLocalBounds().reduced(padding);
    auto row = area.getHeight() < buttonRowHeight ? area : area.withTop(area.getBottom() - buttonRowHeight);
    const int unit = area.getWidth() / buttonUnits;

    row.removeFromLeft(4 * unit);
    okButton.setBounds(row.removeFromLeft(3 * unit));
}

} // namespace cmn
