/*
 * Draws the about box at a fixed size. computeLayout stacks the optional logo, the product name
 * and the version from the top inside a 20 px margin, and paint draws them in that order. The site
 * link is a child button near the bottom and opens in the browser when clicked.
 */
#include "editor/PluginAboutBox.h"

#include "editor/PluginEditor.h"
#include "look/BinResManager.h"
#include "look/PluginLookAndFeel.h"
#include "online/OnlineUtils.h"
#include "online/PluginIdentity.h"
#include "resources/ProductVersion.h"

namespace cmn
{

namespace
{
constexpr int margin = 20; // pixels around the content
constexpr int logoSize = 120; // pixels, square
constexpr int logoGap = 10; // pixels between logo and name
constexpr int nameHeight = 80; // pixels
constexpr float nameFontHeight = 28.0f;
constexpr float versionScale = 0.75f; // version font height relative to the name's
constexpr float linkFontGrowth = 1.25f; // pixels added to the bold font for the link
} // namespace

PluginAboutBox::PluginAboutBox (PluginEditor& ed)
    : editor (&ed),
      logo (BinResManager::getImage (ed.getLogoImageId())),
      link ("Other software from Zandrel", juce::URL (PluginIdentity::siteRoot))
{
    const auto* look = PluginLookAndFeel::getInstance();
    link.setFont (look->boldFont.withHeight (look->boldFont.getHeight() + linkFontGrowth), false,
        juce::Justification::centred);
    // An empty tooltip keeps the button from showing its address on hover, which JUCE's hyperlink
    // button does by default.
    link.setTooltip ({});
    link.setColour (juce::HyperlinkButton::textColourId, look->highlightColour.darker (0.4f));
    addAndMakeVisible (link);

    setOpaque (true);
    setSize (boxWidth, boxHeight);
}

void PluginAboutBox::SiteLink::clicked()
{
    // toString (true) keeps the URL's parameters.
    OnlineUtils::openInWebBrowser (getURL().toString (true));
}

PluginAboutBox::Layout PluginAboutBox::computeLayout (bool hasLogo)
{
    Layout layout;
    auto area = juce::Rectangle<int> (boxWidth, boxHeight).reduced (margin);

    if (hasLogo)
    {
        // Example in the 400 x 380 box with a logo: the logo is a 120 px square at (140, 20), the
        // name is at y 150 for 80 px, and the version at y 230 for 26 px (1.25 x 28 x 0.75 =
        // 26.25, rounded). Without a logo the name starts at y 20.
        auto logoRow = area.removeFromTop (logoSize);
        layout.logo = logoRow.withSizeKeepingCentre (logoSize, logoSize);
        area.removeFromTop (logoGap);
    }

    layout.name = area.removeFromTop (nameHeight);
    layout.version = area.removeFromTop (juce::roundToInt (1.25f * nameFontHeight * versionScale));
    return layout;
}

void PluginAboutBox::paint (juce::Graphics& g)
{
    const auto* look = PluginLookAndFeel::getInstance();
    g.fillAll (look->backgroundColour);

    const auto layout = computeLayout (logo.isValid());

    if (logo.isValid())
        g.drawImage (logo, layout.logo.toFloat(), juce::RectanglePlacement::stretchToFit);

    auto font = look->boldFont.withHeight (nameFontHeight);
    g.setColour (look->textColour);
    g.setFont (font);
    g.drawFittedText ("Zandrel-Hushwave", layout.name, juce::Justification::centred, 1);

    g.setFont (font.withHeight (nameFontHeight * versionScale));
    g.drawFittedText (juce::String ("ver. ") + productVersionText, layout.version, juce::Justification::centred, 1);
}

void PluginAboutBox::resized()
{
    // 30 px high with its bottom 30 px above the box's bottom; at 380 px high it spans y 320 to
    // 350.
    link.setBounds (margin, getHeight() - 60, getWidth() - 2 * margin, 30);
}

} // namespace cmn
