/*
 * Turns the page size, a few metrics and three state flags into fixed rectangles for every control
 * on the main page, all filled in one pass by compute. The top and bottom rows hang off the page
 * edges, and the panel area sits between them with a side column on each side. The lower block is
 * split into three equal columns. titleGap and looperCircles read columnX, columnWidth, blockTop,
 * blockHeight and margin back from the value, so they give meaningful results only on a layout
 * returned by compute.
 */
#include "editor/home/HomePageLayout.h"

HomePageLayout HomePageLayout::compute (const AppMetrics& metrics, int w, int h, const State& state)
{
    HomePageLayout l;
    const int b = 36;                 // top and bottom button size
    const int g = metrics.layout16;   // 4
    const int m = metrics.margin;     // 16
    const int s = metrics.size5;      // small label height, 20
    const int panelTop = 36, panelHeight = 314, openHeight = 436;
    l.margin = m;

    // Top row.
    l.play = { 0, 0, b, b };
    // Each top-row button steps b + g to the right: with g at 4, play, pause, stop and record
    // start at 0, 40, 80 and 120.
    l.pause = { b + g, 0, b, b };
    l.stop = { 2 * b + 2 * g, 0, b, b };
    l.record = { 3 * b + 3 * g, 0, b, b };
    l.menu = { w - b, 0, b, b };
    // The header and the stage button are both centred on the same top row; when the division
    // leaves a remainder, the extra pixel goes to the right side.
    l.header = { (w - 250) / 2, 0, 250, b };
    l.stageButton = { (w - 256) / 2, 0, 256, b };

    // Bottom row.
    l.back = { 0, h - b, 6 * m, b };
    // As wide as the view button: "Hide stages" in 96 px ran to the window's edge.
    l.editStages = { w - 8 * m, h - b, 8 * m, b };
    // Takes the exact rectangle of editStages.
    l.viewButton = { w - 8 * m, h - b, 8 * m, b };
    l.progressionButton = { (w - 300) / 2, h - b, 300, b };

    // The panel area; an open stage reaches down to the bottom row.
    l.panelArea = { 2 * m, panelTop, w - 4 * m, panelHeight };
    l.scrim = l.panelArea;
    // withHeight keeps the top at 36, so with the block's 366 and 126 below (a 508-high page) the
    // open panel ends at 472, the top of the bottom row.
    l.stagePanel = state.stageOpen ? l.panelArea.withHeight (openHeight) : l.panelArea;

    // Side columns: a quarter for "+", three quarters for the arrow.
    const int q = panelHeight / 4;
    const int rightX = l.panelArea.getRight();
    // The panel is inset 2 * m on both sides, so the right column comes out 2 * m wide like the
    // left one.
    const int sideWidth = w - rightX;
    // With the first stage selected there is no previous arrow below, so "+" takes the whole
    // height.
    l.insertBefore = { 0, panelTop, 2 * m, state.firstStageSelected ? panelHeight : q };
    l.previous = { 0, panelTop + q, 2 * m, 3 * q };
    l.insertAfter = { rightX, panelTop, sideWidth, q };
    l.next = { rightX, panelTop + q, sideWidth, 3 * q };
    // Spans the whole right column, over both insertAfter and next.
    l.append = { rightX, panelTop, sideWidth, panelHeight };

    const auto rotated = [] (juce::Rectangle<int> bounds) -> RotatedLabel
    {
        const auto pivot = bounds.getBottomLeft();
        // Turned a quarter counter-clockwise about its bottom-left corner:
        // its width runs up from the pivot, its height to the pivot's left.
        const juce::Rectangle<int> covered (pivot.x - bounds.getHeight(), pivot.y - bounds.getWidth(),
                                            bounds.getHeight(), bounds.getWidth());
        return { bounds, pivot, covered };
    };
    // Worked through with m = 16: bounds (32, 160, 156, 32) pivot at (32, 192) and cover (0, 36,
    // 32, 156), the left column from the panel's top down to 192.
    l.noteLengthLabel = rotated ({ 2 * m, 160, 2 * q, 2 * m });
    // Covers (0, 194, 32, 156), ending at 350, the panel's foot.
    l.velocityLabel = rotated ({ 2 * m, 318, 2 * q, 2 * m });
    // A full panelHeight long, so once turned it covers the left column's whole height, 36 to 350.
    l.secondaryViewLabel = rotated ({ 2 * m, 318, panelHeight, 2 * m });

    // The lower block.
    l.blockTop = panelTop + panelHeight + m;               // 366
    l.blockHeight = (h - (panelTop + panelHeight)) - 2 * m;  // 126: a margin above and below
    // Three columns and two m gaps fill the panel width, less any remainder the division drops.
    l.columnWidth = (l.panelArea.getWidth() - 2 * m) / 3;  // 229
    const int T = l.blockTop, c = l.columnWidth;
    for (int i = 0; i < numColumns; ++i)
    {
        l.columnX[(size_t) i] = l.panelArea.getX() + i * (c + m);
        const int x = l.columnX[(size_t) i];
        // s high, with its middle 2 pixels below the box's top edge, so the title sits across the
        // stroke.
        l.columnTitles[(size_t) i] = { x, T - s / 2 + 2, c, s };
        // Inset 1 on each side so a 2-wide stroke centred on the outline stays within the column.
        l.columnBoxes[(size_t) i] = { (float) x + 1.0f, (float) T + 1.0f, (float) c - 2.0f, (float) l.blockHeight - 2.0f };
    }

    // Button cells along the bottom of a column, each ending 3 inside its
    // cell (inset 4, then grown 1).
    const int cellTop = T + l.blockHeight + 2 - 2 * s;
    const auto fitted = [] (juce::Rectangle<int> cell) { return cell.reduced (4).expanded (1); };
    const auto fullCell = [&] (int x) { return fitted ({ x - 2, cellTop, c + 4, 2 * s }); };
    // With c = 229 the left half runs x + 1 to x + 114 and the right half x + 115 to x + 228, the
    // full cell's span less one pixel between them.
    const auto leftHalf = [&] (int x) { return fitted ({ x - 2, cellTop, c / 2 + 5, 2 * s }); };
    const auto rightHalf = [&] (int x) { return fitted ({ x - 2 + c / 2, cellTop, c / 2 + 5, 2 * s }); };
    // Every cell shares cellTop, so the top is the same for any x; 0 serves only as a placeholder
    // column.
    const int buttonTop = fullCell (0).getY();

    const int x0 = l.columnX[0], x1 = l.columnX[1], x2 = l.columnX[2];
    l.scaleName = { x0, T + 2, c, buttonTop - T };
    l.scaleChange = fullCell (x0);

    l.stageTitle = { x1, T + 2, c, buttonTop - T };
    l.stageModeLabel = { x1, buttonTop - 28, c, s };
    l.chainChangePaired = state.rearrangeShown;
    l.chainChange = state.rearrangeShown ? leftHalf (x1) : fullCell (x1);
    l.rearrange = rightHalf (x1);

    l.reverse = leftHalf (x2);
    l.glide = rightHalf (x2);
    l.resetToggle = fullCell (x2);
    // 44 high, centred vertically in the space between the box top and the buttons, m in from each
    // side.
    l.rocker = { x2 + m, T + 2 + ((buttonTop - T) - 44) / 2, c - 2 * m, 44 };
    // Ends m / 2 above the reverse and glide buttons.
    l.glideText = { x2, l.reverse.getY() - m / 2 - s, c, s };
    return l;
}

int HomePageLayout::titleGapWidth (int column, bool chainMode) noexcept
{
    switch (column)
    {
        case scaleColumn: return 64;
        case chainColumn: return chainMode ? 64 : 88;
        case thirdColumn: return chainMode ? 136 : 128;
        default:          return 0;
    }
}

juce::Rectangle<int> HomePageLayout::titleGap (int column, bool chainMode) const
{
    // An out-of-range column gets an empty rectangle.
    if (column < 0 || column >= numColumns)
        return {};
    const int w = titleGapWidth (column, chainMode);
    // Centred on the column, 4 high from blockTop - 1, so it spans the 2-wide stroke at the box's
    // top; the chain column in chain mode gets 64 wide at columnX + 82.
    return { columnX[(size_t) column] + (columnWidth - w) / 2, blockTop - 1, w, 4 };
}

HomePageLayout::CircleFill HomePageLayout::fillForDirection (int direction) noexcept
{
    switch (direction)
    {
        case 2:  return CircleFill::leftHalf;    // Reverse
        case 1:  return CircleFill::rightHalf;   // Forward
        default: return CircleFill::none;        // Auto
    }
}

std::vector<HomePageLayout::LooperCircle> HomePageLayout::looperCircles (int count, const std::array<int, 7>& directions) const
{
    std::vector<LooperCircle> circles;
    // A zero or negative count gives no circles.
    if (count <= 0)
        return circles;

    const int d = margin, gap = margin / 2;
    // Row centred in the third column: three circles take 3 * 16 + 2 * 8 = 64, so x0 = columnX +
    // (229 - 64) / 2 = columnX + 82.
    const int x0 = columnX[thirdColumn] + (columnWidth - ((count - 1) * gap + count * d)) / 2;
    // Centred vertically in the block, then raised one diameter: with blockHeight 126, blockTop +
    // 55 - 16.
    const int y = blockTop + (blockHeight - d) / 2 - d;
    circles.reserve ((size_t) count);
    for (int i = 0; i < count; ++i)
    {
        // Loopers past the seventh read as 0, Auto.
        const int direction = i < (int) directions.size() ? directions[(size_t) i] : 0;
        circles.push_back ({ juce::Rectangle<int> (x0 + i * (d + gap), y, d, d).toFloat(), fillForDirection (direction) });
    }
    return circles;
}
