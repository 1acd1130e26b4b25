/*
 * Renders the interface's artwork in software into juce::Image objects: a panel background, a
 * logo, a banner, a single fader thumb and several film strips, each strip holding one control
 * state per frame stacked top to bottom. makeStrip allocates the strip and, for each frame,
 * confines drawing to that frame's slice and moves the origin there, so each per-frame painter
 * draws in local coordinates and turns its frame index into a value or an on/off state. Small
 * shared helpers draw shadows, gradients, knob bodies, pointers and text from one fixed palette.
 * Text uses the faces stored by setTypefaces; until that is called, makeFont falls back to JUCE's
 * default font at the requested height.
 */
#include "Artwork.h"

#include <functional>

namespace resgen
{

namespace
{
// The look's palette.
const juce::Colour background { 0xff0e1621 };
const juce::Colour panel { 0xff17212b };
const juce::Colour frameOver { 0xff2c3847 };
const juce::Colour header { 0xff276899 };
const juce::Colour outline { 0xff484848 };
const juce::Colour text { 0xfffcfcfc };
const juce::Colour dimText { 0xff708499 };
const juce::Colour highlight { 0xff6ab2f2 };
const juce::Colour button { 0xff1d2a39 };
const juce::Colour buttonOver { 0xff233446 };
const juce::Colour capLight { 0xff3b4d62 };
const juce::Colour unlit { 0xff2a3440 };

constexpr float pi = juce::MathConstants<float>::pi;
constexpr float knobStartAngle = -0.75f * pi; // radians clockwise from 12 o'clock
// The sweep spans 1.5 pi, i.e. 270 degrees, symmetric about 12 o'clock, which leaves a 90 degree
// gap at the bottom; JUCE's arc and circumference helpers use this same clockwise-from-top
// convention.
constexpr float knobEndAngle = 0.75f * pi;

// Set only by setTypefaces; while either is null, text of that weight is drawn in the default
// face.
juce::Typeface::Ptr regularFace, boldFace;

juce::Font makeFont (float height, bool bold)
{
    // A bold request with no bold face yields a plain default font, not an emboldened one.
    auto face = bold ? boldFace : regularFace;
    return face != nullptr ? juce::Font (face).withHeight (height) : juce::Font (height);
}

using FramePainter = std::function<void (juce::Graphics&, juce::Rectangle<float> frame, int index)>;

juce::Image makeStrip (int frameWidth, int frameHeight, int frames, const FramePainter& paintFrame)
{
    // The strip is frameWidth wide and frames times frameHeight tall, cleared to transparent; e.g.
    // 127 knob frames of 133 px make a 133 x 16891 image.
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * frames, true, juce::SoftwareImageType());
    juce::Graphics g (strip);

    for (int i = 0; i < frames; ++i)
    {
        // Restoring state after each frame is required: reduceClipRegion intersects with the
        // current clip, so without the restore frame 1's clip would intersect frame 0's and be
        // empty, and setOrigin offsets would add up from frame to frame.
        juce::Graphics::ScopedSaveState state (g);
        // The clip keeps shadows or strokes that run past a frame's edge from bleeding into the
        // neighbouring frames.
        g.reduceClipRegion (0, i * frameHeight, frameWidth, frameHeight);
        g.setOrigin (0, i * frameHeight);
        paintFrame (g, { 0.0f, 0.0f, (float) frameWidth, (float) frameHeight }, i);
    }

    return strip;
}

void drawSoftShadow (juce::Graphics& g, juce::Point<float> centre, float radius, float alpha)
{
    // A radial fill from the given alpha at the centre to transparent at radius; the extra stop
    // keeps 80 percent of the alpha out to three quarters of the radius, so the shadow is mostly
    // solid with a short fade at its rim.
    juce::ColourGradient shadow (juce::Colours::black.withAlpha (alpha), centre.x, centre.y,
        juce::Colours::transparentBlack, centre.x + radius, centre.y, true);
    shadow.addColour (0.75, juce::Colours::black.withAlpha (alpha * 0.8f));
    g.setGradientFill (shadow);
    // The ellipse is exactly as large as the gradient's extent, so the fade ends at its edge.
    g.fillEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (centre));
}

void fillVerticalGradient (juce::Graphics& g, juce::Rectangle<float> r, juce::Colour top, juce::Colour bottom,
    float corner)
{
    g.setGradientFill (juce::ColourGradient::vertical (top, r.getY(), bottom, r.getBottom()));
    g.fillRoundedRectangle (r, corner);
}

void drawKnobBody (juce::Graphics& g, juce::Point<float> c, float radius)
{
    // The shadow sits 8 percent of the radius lower and is 18 percent wider than the body; for
    // radius 46 that is a 54.28 px shadow shifted 3.68 px down.
    drawSoftShadow (g, c.translated (0.0f, radius * 0.08f), radius * 1.18f, 0.55f);

    const auto body = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c);
    g.setGradientFill (juce::ColourGradient::vertical (capLight, body.getY(), background, body.getBottom()));
    g.fillEllipse (body);

    // The face is inset 12 percent of the radius, leaving a rim ring of the outer gradient; for
    // radius 46 the face is 80.96 px across.
    const auto face = body.reduced (radius * 0.12f);
    g.setGradientFill (juce::ColourGradient::vertical (buttonOver, face.getY(), button.darker (0.3f), face.getBottom()));
    g.fillEllipse (face);

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    // The faint white ring just inside the face edge gives the face a lit lip.
    g.drawEllipse (face.reduced (1.0f), 1.5f);
}

void drawPointer (juce::Graphics& g, juce::Point<float> c, float angle, float inner, float outer, float width,
    juce::Colour colour)
{
    juce::Path p;
    // A straight radial segment from the inner to the outer radius along angle; the knob strips
    // use it both for indicators and for scale ticks.
    p.startNewSubPath (c.getPointOnCircumference (inner, angle));
    p.lineTo (c.getPointOnCircumference (outer, angle));
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawText (juce::Graphics& g, const juce::String& s, juce::Rectangle<float> r, float height, bool bold,
    juce::Colour colour, juce::Justification just = juce::Justification::centred)
{
    g.setColour (colour);
    g.setFont (makeFont (height, bold));
    g.drawText (s, r, just, false);
}

// Film strip of a vertical two-position lever in a rounded slot; frame 1 is on (lever up, lit).
void drawLever (juce::Graphics& g, juce::Rectangle<float> frame, bool on)
{
    const float w = frame.getWidth(), h = frame.getHeight();
    // The slot is inset a quarter of the width on each side, so it is half the frame wide, and its
    // corner of half that width rounds its ends fully.
    const auto slot = frame.reduced (w * 0.25f, h * 0.06f);
    const float corner = slot.getWidth() * 0.5f;

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (slot.expanded (w * 0.03f), corner * 1.1f);
    g.setColour (on ? header.withAlpha (0.85f) : background);
    g.fillRoundedRectangle (slot, corner);
    g.setColour (on ? highlight.withAlpha (0.8f) : outline);
    // The outline width never drops below 1 px in small frames.
    g.drawRoundedRectangle (slot.reduced (0.5f), corner, juce::jmax (1.0f, w * 0.02f));

    // The thumb covers 46 percent of the slot, so it can sit clearly in either the upper or the
    // lower half.
    const float thumbH = slot.getHeight() * 0.46f;
    auto thumb = slot.reduced (slot.getWidth() * 0.08f, slot.getWidth() * 0.08f);
    // On keeps the top part of the inset slot (lever up); off trims the top away, leaving a thumb
    // of the same height at the bottom.
    thumb = on ? thumb.withHeight (thumbH) : thumb.withTrimmedTop (thumb.getHeight() - thumbH);

    drawSoftShadow (g, thumb.getCentre().translated (0.0f, thumbH * 0.08f), thumb.getWidth() * 0.75f, 0.5f);
    fillVerticalGradient (g, thumb, capLight, button, thumb.getWidth() * 0.45f);

    // The grip line is at least 2 px thick and 55 percent of the thumb's width.
    const float lineH = juce::jmax (2.0f, thumbH * 0.08f);
    const auto grip = thumb.withSizeKeepingCentre (thumb.getWidth() * 0.55f, lineH);
    g.setColour (on ? highlight : dimText);
    g.fillRoundedRectangle (grip, lineH * 0.5f);
}
} // namespace

void setTypefaces (juce::Typeface::Ptr regular, juce::Typeface::Ptr bold)
{
    // Only text drawn after this call uses the new faces: the panel background, mode switch and
    // banner.
    regularFace = std::move (regular);
    boldFace = std::move (bold);
}

//==============================================================================
juce::Image drawPanelBackground()
{
    // Drawn in the 856 x 212 panel space it is shown in, at 2.5 times that size.
    constexpr float panelW = 856.0f, panelH = 212.0f;
    // The pixel size is not exactly 2.5 times the panel (2140 x 530), so the scale below is taken
    // from the image itself: about 2.4988 across and 2.4953 down, which makes the panel fill the
    // image exactly. RGB has no alpha, so the gradient must cover every pixel.
    juce::Image image (juce::Image::RGB, 2139, 529, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Every coordinate below is in the 856 x 212 panel units.
    g.addTransform (juce::AffineTransform::scale ((float) image.getWidth() / panelW, (float) image.getHeight() / panelH));

    g.setGradientFill (juce::ColourGradient::vertical (panel.brighter (0.08f), 0.0f, background, panelH));
    g.fillRect (0.0f, 0.0f, panelW, panelH);

    // Each section is a card: a shadow 1.5 units lower, a gradient body, a 1 unit border inset by
    // half a unit, and a title at 12, 6 from its corner.
    auto section = [&g] (juce::Rectangle<float> r, const juce::String& title) {
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (r.translated (0.0f, 1.5f), 8.0f);
        g.setGradientFill (juce::ColourGradient::vertical (panel.brighter (0.12f), r.getY(), panel, r.getBottom()));
        g.fillRoundedRectangle (r, 8.0f);
        g.setColour (frameOver);
        g.drawRoundedRectangle (r.reduced (0.5f), 8.0f, 1.0f);
        drawText (g, title, { r.getX() + 12.0f, r.getY() + 6.0f, 200.0f, 14.0f }, 11.0f, true, dimText,
            juce::Justification::centredLeft);
    };

    // The two cards span 8 to 672 and 680 to 848 across and 6 to 206 down, leaving 8 unit margins
    // at both sides, an 8 unit gap between them and 6 units above and below.
    section ({ 8.0f, 6.0f, 664.0f, 200.0f }, "NOISE GATE");
    section ({ 680.0f, 6.0f, 168.0f, 200.0f }, "EASY");

    // Groove behind the threshold fader and the gate's knob row.
    g.setColour (background.withAlpha (0.7f));
    // A 1 unit wide vertical line from y 30 to 190 at x 140.
    g.fillRoundedRectangle ({ 140.0f, 30.0f, 1.0f, 160.0f }, 0.5f);
    // A 1 unit high horizontal line from x 220 to 660 at y 64.
    g.fillRoundedRectangle ({ 220.0f, 64.0f, 440.0f, 1.0f }, 0.5f);

    const juce::Colour label = dimText.brighter (0.2f);
    // Each label is centred in a 12 unit high box of the given width starting at x, y.
    auto knobLabel = [&] (const juce::String& s, float x, float width, float y) {
        drawText (g, s, { x, y, width, 12.0f }, 10.0f, true, label);
    };

    knobLabel ("THRESHOLD", 46.0f, 82.0f, 193.0f);
    knobLabel ("AUTO", 157.0f, 43.0f, 76.0f);
    knobLabel ("DEPTH", 234.0f, 73.0f, 72.0f);
    knobLabel ("ATTACK", 340.0f, 73.0f, 72.0f);
    knobLabel ("HOLD", 445.0f, 73.0f, 72.0f);
    knobLabel ("DECAY", 551.0f, 73.0f, 72.0f);
    knobLabel ("SENSITIVITY", 690.0f, 84.0f, 66.0f);
    knobLabel ("TYPE", 776.0f, 34.0f, 70.0f);
    knobLabel ("MODE", 704.0f, 99.0f, 155.0f);

    // Names beside the two mode lamps (lamps at 552, 18 and 552, 35, 17 px each).
    drawText (g, "ADV", { 574.0f, 18.0f, 60.0f, 17.0f }, 11.0f, true, label, juce::Justification::centredLeft);
    drawText (g, "EASY", { 574.0f, 35.0f, 60.0f, 17.0f }, 11.0f, true, label, juce::Justification::centredLeft);

    drawText (g, "HUSHWAVE", { 692.0f, 26.0f, 150.0f, 22.0f }, 20.0f, true, highlight,
        juce::Justification::centredLeft);
    drawText (g, "live noise reduction", { 692.0f, 46.0f, 150.0f, 14.0f }, 11.0f, false, dimText,
        juce::Justification::centredLeft);
    return image;
}

juce::Image drawLogo()
{
    juce::Image image (juce::Image::ARGB, 512, 512, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // The tile is inset 16 px on every side of the 512 px transparent image so its shadow, 6 px
    // lower, stays inside.
    const juce::Rectangle<float> tile (16.0f, 16.0f, 480.0f, 480.0f);

    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.fillRoundedRectangle (tile.translated (0.0f, 6.0f), 104.0f);
    g.setGradientFill (juce::ColourGradient (header, tile.getX(), tile.getY(), background, tile.getRight(),
        tile.getBottom(), false));
    g.fillRoundedRectangle (tile, 104.0f);
    g.setColour (highlight.withAlpha (0.35f));
    // Reducing the rim by 3 px and its corner by 3 (104 to 101) keeps it concentric with the tile.
    g.drawRoundedRectangle (tile.reduced (3.0f), 101.0f, 6.0f);

    // A noisy line on the left that settles into a clean wave on the right.
    juce::Path wave;
    // A fixed seed gives the same noise, and so the same logo pixels, on every run.
    juce::Random noise (7);
    constexpr int steps = 96;

    // 97 points from x 76 to 436, 3.75 px apart.
    for (int i = 0; i <= steps; ++i)
    {
        const float t = (float) i / (float) steps;
        const float x = 76.0f + t * 360.0f;
        // Two full sine periods across the width, 70 px peak.
        const float clean = std::sin (t * 4.0f * pi) * 70.0f;
        // Noise up to plus or minus 90 px, scaled by 1 minus 1.8 t: at t 0.25 it is at most 49.5
        // px, and from t 1/1.8, about 0.556, onward it is zero.
        const float hiss = (noise.nextFloat() * 2.0f - 1.0f) * 90.0f * juce::jmax (0.0f, 1.0f - t * 1.8f);
        // The clean wave fades in: its factor t times 2.2 reaches 1 at t about 0.455; at t 0.25
        // the wave is at 55 percent.
        const float y = 256.0f + clean * juce::jmin (1.0f, t * 2.2f) + hiss;

        if (i == 0)
            wave.startNewSubPath (x, y);
        else
            wave.lineTo (x, y);
    }

    g.setColour (juce::Colours::black.withAlpha (0.25f));
    // A darker, wider copy 6 px lower acts as the stroke's shadow beneath the 16 px line.
    g.strokePath (wave, juce::PathStrokeType (20.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
        juce::AffineTransform::translation (0.0f, 6.0f));
    // The colour runs across the wave's horizontal extent, from dim on the noisy left to bright on
    // the clean right.
    g.setGradientFill (juce::ColourGradient (dimText, 76.0f, 0.0f, text, 436.0f, 0.0f, false));
    g.strokePath (wave, juce::PathStrokeType (16.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

juce::Image drawArcKnobStrip()
{
    constexpr int frames = 127;
    return makeStrip (133, 133, frames, [] (juce::Graphics& g, juce::Rectangle<float> frame, int index) {
        // Frame index maps linearly to 0..1 over 126 steps: frame 0 is the start angle, frame 126
        // the end angle, and frame 63 gives value 0.5 and angle 0, pointer straight up.
        const float value = (float) index / (float) (frames - 1);
        const auto c = frame.getCentre();
        const float angle = knobStartAngle + value * (knobEndAngle - knobStartAngle);
        const juce::PathStrokeType arcStroke (7.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

        juce::Path track;
        // The full track has radius 58 and a 7 px stroke, so its outer edge, 61.5 px from the
        // centre, stays within the 66.5 px half frame.
        track.addCentredArc (c.x, c.y, 58.0f, 58.0f, 0.0f, knobStartAngle, knobEndAngle, true);
        g.setColour (background);
        g.strokePath (track, arcStroke);

        // In frame 0 the value arc would start and end at the same angle, so only the dark track
        // is drawn.
        if (index > 0)
        {
            juce::Path arc;
            arc.addCentredArc (c.x, c.y, 58.0f, 58.0f, 0.0f, knobStartAngle, angle, true);
            g.setColour (highlight);
            g.strokePath (arc, arcStroke);
        }

        // The body is painted after the arc so it covers the arc's inner edge, and the pointer
        // runs from radius 14 to 36, within the body's 46.
        drawKnobBody (g, c, 46.0f);
        drawPointer (g, c, angle, 14.0f, 36.0f, 6.0f, text);
    });
}

juce::Image drawTickKnobStrip()
{
    // 31 ticks over 270 degrees place one every 9 degrees.
    constexpr int frames = 127, ticks = 31;
    return makeStrip (133, 133, frames, [] (juce::Graphics& g, juce::Rectangle<float> frame, int index) {
        const float value = (float) index / (float) (frames - 1);
        const auto c = frame.getCentre();
        const float angle = knobStartAngle + value * (knobEndAngle - knobStartAngle);

        for (int t = 0; t < ticks; ++t)
        {
            const float tickValue = (float) t / (float) (ticks - 1);
            const float tickAngle = knobStartAngle + tickValue * (knobEndAngle - knobStartAngle);
            // The small tolerance keeps a tick whose value equals the frame's value in exact
            // arithmetic lit despite float rounding, e.g. frame 21 (21/126) and tick 5 (5/30),
            // both one sixth, or frame 126 and tick 30, both 1.
            const bool lit = tickValue <= value + 1.0e-4f;
            drawPointer (g, c, tickAngle, 54.0f, 63.0f, 3.0f, lit ? highlight : dimText.withAlpha (0.35f));
        }

        drawKnobBody (g, c, 44.0f);

        juce::Path ring;
        // A full ring of radius 30 on the body marks the path of the position dot.
        ring.addCentredArc (c.x, c.y, 30.0f, 30.0f, 0.0f, 0.0f, 2.0f * pi, true);
        g.setColour (header.withAlpha (0.45f));
        g.strokePath (ring, juce::PathStrokeType (2.0f));

        const auto dot = c.getPointOnCircumference (30.0f, angle);
        g.setColour (highlight.withAlpha (0.3f));
        // An 18 px translucent halo behind the 10 px dot on the ring at the value's angle.
        g.fillEllipse (juce::Rectangle<float> (18.0f, 18.0f).withCentre (dot));
        g.setColour (text);
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (dot));
    });
}

juce::Image drawFaderStrip()
{
    constexpr int frames = 64;
    constexpr float capW = 96.0f, capH = 60.0f;

    return makeStrip (137, 426, frames, [] (juce::Graphics& g, juce::Rectangle<float> frame, int index) {
        // Frame 0 is the lowest value: the cap at the bottom edge; the last frame at the top edge.
        const float value = (float) index / (float) (frames - 1);
        const float cx = frame.getCentreX();
        // The cap travels the frame height less its own, 426 minus 60 = 366 px: frame 0 puts its
        // top at 366, frame 63 at 0, and frame 21 (value 1/3) at 244 with its centre at 274.
        const float capTop = (frame.getHeight() - capH) * (1.0f - value);
        const float capCentre = capTop + capH * 0.5f;

        // The groove runs from y 26 to 400, covering the cap centre's travel from 30 to 396 plus 4
        // px at each end.
        const juce::Rectangle<float> groove (cx - 5.0f, capH * 0.5f - 4.0f, 10.0f, frame.getHeight() - capH + 8.0f);
        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillRoundedRectangle (groove.expanded (2.0f), 6.0f);
        g.setColour (background);
        g.fillRoundedRectangle (groove, 5.0f);
        g.setColour (highlight.withAlpha (0.75f));
        // The lit part runs from the cap's centre down to the groove's bottom, so it grows as the
        // cap rises.
        g.fillRoundedRectangle (groove.withTop (capCentre).reduced (2.0f, 0.0f), 3.0f);

        constexpr int scaleTicks = 11;

        for (int t = 0; t < scaleTicks; ++t)
        {
            // 11 marks from y 30 to 396, 36.6 px apart, matching the cap centre's range; marks 0,
            // 5 and 10 are longer and brighter.
            const float y = capH * 0.5f + (frame.getHeight() - capH) * (float) t / (float) (scaleTicks - 1);
            const float len = (t % 5 == 0) ? 16.0f : 10.0f;
            g.setColour (dimText.withAlpha (t % 5 == 0 ? 0.9f : 0.55f));
            // Marks are mirrored at 58 px left and right of the centre line, each growing inward
            // from that edge.
            g.fillRect (juce::Rectangle<float> (cx - 58.0f, y - 1.0f, len, 2.0f));
            g.fillRect (juce::Rectangle<float> (cx + 58.0f - len, y - 1.0f, len, 2.0f));
        }

        // The cap is drawn last so it covers the groove and any mark behind it.
        const juce::Rectangle<float> cap (cx - capW * 0.5f, capTop, capW, capH);
        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (cap.reduced (0.0f, 2.0f).translated (0.0f, 3.0f), 9.0f);
        fillVerticalGradient (g, cap.reduced (0.0f, 2.0f), capLight, button.darker (0.2f), 9.0f);
        g.setColour (juce::Colours::white.withAlpha (0.1f));
        g.drawRoundedRectangle (cap.reduced (1.0f, 3.0f), 8.0f, 1.5f);
        g.setColour (highlight);
        g.fillRoundedRectangle (cap.withSizeKeepingCentre (capW - 20.0f, 4.0f), 2.0f);
    });
}

juce::Image drawLeverSwitchStrip (int frameWidth, int frameHeight)
{
    // Two frames: frame 0 lever down and unlit, frame 1 lever up and lit.
    return makeStrip (frameWidth, frameHeight, 2, [] (juce::Graphics& g, juce::Rectangle<float> frame, int index) { drawLever (g, frame, index == 1); });
}

juce::Image drawModeSwitchStrip()
{
    return makeStrip (248, 58, 2, [] (juce::Graphics& g, juce::Rectangle<float> frame, int index) {
        // The track is inset 8 px across and 9 px down, 232 x 40 in the 248 x 58 frame, with fully
        // rounded ends.
        const auto track = frame.reduced (8.0f, 9.0f);
        const float corner = track.getHeight() * 0.5f;

        g.setColour (juce::Colours::black.withAlpha (0.45f));
        g.fillRoundedRectangle (track.expanded (2.0f), corner + 2.0f);
        g.setColour (background);
        g.fillRoundedRectangle (track, corner);
        g.setColour (outline);
        g.drawRoundedRectangle (track.reduced (0.5f), corner, 1.5f);

        const bool easy = index == 1;
        auto halves = track.reduced (4.0f);
        // removeFromLeft shrinks halves, so what remains in halves is the right half.
        const auto left = halves.removeFromLeft (halves.getWidth() * 0.5f);
        const auto right = halves;
        const auto thumb = easy ? right : left;

        drawSoftShadow (g, thumb.getCentre().translated (0.0f, 2.0f), thumb.getWidth() * 0.55f, 0.4f);
        fillVerticalGradient (g, thumb, header.brighter (0.15f), header.darker (0.35f), thumb.getHeight() * 0.5f);
        g.setColour (highlight.withAlpha (0.7f));
        g.drawRoundedRectangle (thumb.reduced (0.75f), thumb.getHeight() * 0.5f, 1.5f);

        // The label under the thumb is bright and the other dim, so the lit half and its text
        // change together.
        drawText (g, "ADV", left, 19.0f, true, easy ? dimText : text);
        drawText (g, "EASY", right, 19.0f, true, easy ? text : dimText);
    });
}

juce::Image drawLampStrip (int frameWidth, int frameHeight, int litFrame)
{
    // litFrame picks which of the two frames is lit; any value other than 0 or 1 leaves both
    // frames unlit.
    return makeStrip (frameWidth, frameHeight, 2, [litFrame] (juce::Graphics& g, juce::Rectangle<float> frame, int index) {
        const auto c = frame.getCentre();
        // The lamp's radius is 24 percent of the smaller frame side; a 17 x 17 frame gives 4.08
        // px.
        const float radius = juce::jmin (frame.getWidth(), frame.getHeight()) * 0.24f;
        const auto lamp = juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre (c);

        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillEllipse (lamp.expanded (3.0f));

        if (index == litFrame)
        {
            juce::ColourGradient glow (highlight.withAlpha (0.7f), c.x, c.y, highlight.withAlpha (0.0f),
                c.x + radius * 2.2f, c.y, true);
            g.setGradientFill (glow);
            // Expanding the lamp by 1.2 radii on each side gives a 2.2 radius ellipse, the same
            // extent as the glow gradient, so the glow fades out exactly at its edge.
            g.fillEllipse (lamp.expanded (radius * 1.2f));
            // The radial body's bright point is offset up and left by 0.3 radii, giving a
            // highlight on the lit lamp.
            juce::ColourGradient body (juce::Colours::white, c.x - radius * 0.3f, c.y - radius * 0.3f, highlight,
                c.x + radius, c.y + radius, true);
            g.setGradientFill (body);
        }
        else
        {
            juce::ColourGradient body (unlit.brighter (0.3f), c.x - radius * 0.3f, c.y - radius * 0.3f,
                unlit.darker (0.5f), c.x + radius, c.y + radius, true);
            g.setGradientFill (body);
        }

        g.fillEllipse (lamp);
    });
}

juce::Image drawLevelThumb()
{
    juce::Image image (juce::Image::ARGB, 63, 74, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // A single image rather than a strip: a 40 x 68 cap centred across the 63 px width, 3 px from
    // the top.
    const juce::Rectangle<float> cap (11.5f, 3.0f, 40.0f, 68.0f);

    g.setColour (juce::Colours::black.withAlpha (0.45f));
    g.fillRoundedRectangle (cap.translated (0.0f, 2.0f).expanded (1.5f), 8.0f);
    fillVerticalGradient (g, cap, capLight, button.darker (0.2f), 7.0f);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawRoundedRectangle (cap.reduced (1.0f), 6.0f, 1.2f);
    g.setColour (highlight);
    // The centre stripe is 4 px wide and 16 px shorter than the cap, 8 px clear at each end.
    g.fillRoundedRectangle (cap.withSizeKeepingCentre (4.0f, cap.getHeight() - 16.0f), 2.0f);
    return image;
}

juce::Image drawBypassSwitch()
{
    return makeStrip (134, 64, 2, [] (juce::Graphics& g, juce::Rectangle<float> frame, int index) {
        const bool on = index == 1;
        // The track is 106 x 36 in the 134 x 64 frame, with fully rounded ends.
        const auto track = frame.reduced (14.0f, 14.0f);
        const float corner = track.getHeight() * 0.5f;

        g.setColour (on ? header : background);
        g.fillRoundedRectangle (track, corner);
        g.setColour (on ? highlight : outline);
        g.drawRoundedRectangle (track.reduced (0.75f), corner, 1.5f);

        const float d = track.getHeight() - 6.0f;
        // The 30 px knob sits 3 px inside the track, against the right end in frame 1 (on) and the
        // left end in frame 0.
        const float x = on ? track.getRight() - 3.0f - d : track.getX() + 3.0f;
        const juce::Rectangle<float> knob (x, track.getY() + 3.0f, d, d);
        drawSoftShadow (g, knob.getCentre().translated (0.0f, 1.5f), d * 0.65f, 0.45f);
        g.setGradientFill (juce::ColourGradient::vertical (on ? text : dimText.brighter (0.2f), knob.getY(),
            on ? highlight.brighter (0.3f) : dimText.darker (0.3f),
            knob.getBottom()));
        g.fillEllipse (knob);
    });
}

juce::Image drawBanner (int variant)
{
    static const char* const lines[][2] = {
        { "Quiet rooms, clear voices", "Live noise reduction for calls and streams" },
        { "Hear only what matters", "Clean input for every session" },
        { "Made by Zandrel", "Tools for sound that stays out of the way" },
    };
    // The words repeat every three variants; any variant of 2 or more that is not 1 takes the last
    // accent below.
    const auto& words = lines[variant % 3];
    const juce::Colour accent = variant == 0 ? highlight : (variant == 1 ? juce::Colour (0xffffcc02) : juce::Colour (0xff3e82a6));

    juce::Image image (juce::Image::RGB, 728, 90, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (panel, 0.0f, 0.0f, background, 728.0f, 90.0f, false));
    g.fillAll();

    // Concentric rings as a quiet pattern behind the words.
    for (int r = 0; r < 7; ++r)
    {
        // Seven rings of radius 24 to 156, 22 px apart, each fainter by 0.025 alpha from 0.22;
        // centred at 640, 45, the larger ones run past the image edges and are cut off there.
        const float radius = 24.0f + (float) r * 22.0f;
        g.setColour (accent.withAlpha (0.22f - (float) r * 0.025f));
        g.drawEllipse (juce::Rectangle<float> (radius * 2.0f, radius * 2.0f).withCentre ({ 640.0f, 45.0f }), 2.0f);
    }

    g.setColour (accent);
    // A 6 x 46 accent bar to the left of the two lines of text.
    g.fillRoundedRectangle ({ 24.0f, 22.0f, 6.0f, 46.0f }, 3.0f);
    drawText (g, words[0], { 44.0f, 16.0f, 560.0f, 32.0f }, 28.0f, true, text, juce::Justification::centredLeft);
    drawText (g, words[1], { 44.0f, 50.0f, 560.0f, 22.0f }, 17.0f, false, dimText.brighter (0.3f),
        juce::Justification::centredLeft);
    g.setColour (outline);
    // A 1 px outline drawn last, on top of everything inside the 728 x 90 image.
    g.drawRect (0, 0, 728, 90, 1);
    return image;
}

} // namespace resgen
