/*
 * Measures every text with the target device's fonts, places two stacked plots around those texts,
 * and draws the same picture on an image, an SVG or a PDF page. encodeFigure checks the size, sets
 * up the device and calls paintFigure, which builds a FigurePainter for that one drawing. There
 * layout() must run first: it fills the plot rectangles, ticks and title positions that the draw
 * methods read. Curves and ticks stay in axis units until xAt and yAt turn them into device
 * positions. The legend is placed last, where it hides least.
 */
#include "display/analysisfigure.h"

#include "display/axisticks.h"
#include "display/uifont.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPolygonF>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

const QColor kCalculatedColour = QColor::fromRgb(kCalculatedRgb);
const QColor kObservedColour = QColor::fromRgb(kObservedRgb);
const QColor kResidualColour = QColor::fromRgb(kResidualRgb);
const QColor kZeroColour(200, 200, 200);
const QString kIntensityTitle = QStringLiteral("Intensity");
const QString kStripTitle = QStringLiteral("Obs \u2212 calc");

// Sizes in points.
constexpr double kLabelPoints = 8;  // tick texts and axis titles
constexpr double kLegendPoints = 7;
constexpr double kPad = 3;  // around the page's edge
constexpr double kTick = 3;
constexpr double kGap = 2;  // between a tick, its text and a title
constexpr double kFrameWidth = 0.6;
constexpr double kCurveWidth = 0.8;
constexpr double kComponentWidth = 0.6;

// The vector formats' device units: hundredths of a millimetre, so that a size in millimetres
// is a whole number of them.
constexpr int kVectorDpi = 2540;

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

struct Tick {
    double value;  // in the axis' units (the g scale: the field where the g value falls)
    QString text;
};

struct LegendEntry {
    QColor colour;
    QString name;
};

// The ticks niceTicks gives for [low, high], as many as fit in `room` (device units) with room
// between their texts (`across` the axis: side by side), but never fewer than two while two are
// to be had.
std::vector<Tick> fittedTicks(double low, double high, double room, const QFontMetricsF& fm, bool across)
{
    // Goes from the densest request downwards and stops at the first set that fits. If none fits,
    // the set from the last round is returned although it is too wide.
    std::vector<Tick> best;
    for (int n = 12; n >= 2; --n) {
        const AxisTicks t = niceTicks(low, high, n);
        // A coarser request that yields fewer than two ticks must not replace a set that has two,
        // even one that does not fit.
        if (t.values.size() < 2 && best.size() >= 2)
            break;
        best.clear();
        double widest = 0;
        for (std::size_t k = 0; k < t.values.size(); ++k) {
            best.push_back({t.values[k], qs(t.texts[k])});
            widest = std::max(widest, fm.horizontalAdvance(best.back().text));
        }
        // Across, a text needs its width plus two average characters; upwards, one and a half
        // lines. With a widest text of 30 and characters of 5, each takes 40, so 8 ticks need 320
        // and are refused in a room of 300.
        const double each = across ? widest + fm.averageCharWidth() * 2 : fm.height() * 1.5;
        if (best.size() * each <= room)
            break;
    }
    return best;
}

// The same search for the g scale. It dereferences the frequency, so call it only when hasGScale()
// holds. The result may be empty, which drawGScale checks for.
std::vector<Tick> fittedGTicks(const PlotAxis& axis, const PlotRange& r, double room, const QFontMetricsF& fm)
{
    std::vector<Tick> best;
    // Axis units per gauss: the g scale is computed on absolute fields in gauss.
    const double perGauss = toAxis(axis, 1) - toAxis(axis, 0);
    // Subtracting the two toAxis results cancels any constant shift and leaves the plain factor,
    // 0.1 for an axis in millitesla. The range is divided by it to get gauss, and each tick's
    // field is multiplied by it to come back.
    for (int n = 8; n >= 2; --n) {
        std::vector<Tick> ticks;
        double widest = 0;
        for (const GTick& t : gScaleTicks(r.xmin / perGauss, r.xmax / perGauss, *axis.frequencyGHz, n)) {
            ticks.push_back({t.field * perGauss, qs(t.text)});
            widest = std::max(widest, fm.horizontalAdvance(ticks.back().text));
        }
        // Stored before the width is tested, so that the last and smallest set remains when none
        // fits.
        best = std::move(ticks);
        if (best.size() * (widest + fm.averageCharWidth() * 2) <= room)
            break;
    }
    return best;
}

// Holds the state of one drawing. The painter and the content are kept by reference and must
// outlive it. The draw methods rely on layout() having run and on the painter's font being
// labelFont_, which a method using another font puts back.
class FigurePainter {
public:
    FigurePainter(QPainter& painter, const QRectF& page, const FigureContent& content);
    void paint();

private:
    // Points to device units: at 2540 dots per inch a point is about 35.28 units, so a pad of 3
    // points is about 106.
    double pt(double points) const { return points * dotsPerPoint_; }
    // Both values are optional, and a g value needs both, so code that dereferences the frequency
    // is guarded by this test.
    bool hasGScale() const { return c_.axis.centreField && c_.axis.frequencyGHz; }
    // A residual that is present but has no points counts as no strip, so no room is set aside for
    // an empty plot.
    bool hasStrip() const { return c_.curves.residual && !c_.curves.residual->x.empty(); }
    double xAt(const QRectF& area, double x) const;
    double yAt(const QRectF& area, double y, double ymin, double ymax) const;
    void layout();
    void layoutColumns(double leftWidth);
    void drawCurve(const Curve& curve, const QRectF& area, double ymin, double ymax, const QColor& colour,
                   double widthPoints);
    void drawFrame(const QRectF& area);
    void drawFieldTicks(const QRectF& area, bool withTexts);
    // The value axis' ticks and texts, and its title turned upwards, centred at `titleCentre`.
    void drawValueTicks(const QRectF& area, const std::vector<Tick>& ticks, double ymin, double ymax,
                        const QString& title, double titleCentre);
    // Where the two value titles are centred: on their plots, moved apart when they would meet.
    void placeValueTitles();
    void drawGScale();
    void drawLegend();
    std::vector<LegendEntry> legendEntries() const;
    // How much of the drawn curves lies inside `rect` (device units).
    int crossings(const QRectF& rect) const;
    QRectF legendFrame(const QSizeF& box) const;

    QPainter& p_;
    QRectF page_;
    const FigureContent& c_;
    double dotsPerPoint_ = 1;
    QFont labelFont_, legendFont_;
    // Only the y limits are used here. Horizontally the strip follows the content's range, as the
    // main plot does.
    PlotRange strip_;
    // Filled in two stages: layout() sets top and height, layoutColumns() left and width. Neither
    // rectangle is usable before both have run.
    QRectF main_, stripArea_;
    std::vector<Tick> xTicks_, yTicks_, stripTicks_, gTicks_;
    double mainTitleCentre_ = 0, stripTitleCentre_ = 0;
};

FigurePainter::FigurePainter(QPainter& painter, const QRectF& page, const FigureContent& content)
    : p_(painter), page_(page), c_(content)
{
    // A point is 1/72 inch, so 600 dots per inch give 8.33 units a point. The device's resolution
    // must therefore be set before this object is made.
    dotsPerPoint_ = painter.device()->logicalDpiY() / 72.0;
    // The family the machine really draws with, by its name: an SVG names it to its reader.
    labelFont_ = QFont(QFontInfo(velmoraFont(12)).family());
    labelFont_.setPointSizeF(kLabelPoints);
    legendFont_ = labelFont_;
    legendFont_.setPointSizeF(kLegendPoints);
    strip_ = residualRange(c_.curves, c_.range);
}

// Maps xmin to the left edge and xmax to the right one without clamping, so a value outside the
// range lands outside the area. The range must have a width, or this divides by zero.
double FigurePainter::xAt(const QRectF& area, double x) const
{
    return area.left() + (x - c_.range.xmin) / (c_.range.xmax - c_.range.xmin) * area.width();
}

// Device y grows downwards, hence the subtraction from the bottom. For a range of -10 to 30 on a
// height of 400, the value 20 lies 30/40 of the way, 300 units above the bottom.
double FigurePainter::yAt(const QRectF& area, double y, double ymin, double ymax) const
{
    return area.bottom() - (y - ymin) / (ymax - ymin) * area.height();
}

// Works in the order the sizes depend on each other: heights first, as they decide how many value
// ticks fit, then the width of those ticks' texts, which fixes the left column, then the columns
// and the titles.
void FigurePainter::layout()
{
    const QFontMetricsF fm(labelFont_, p_.device());
    const double line = fm.height();
    // Top: the g scale's title and texts over its ticks. Bottom: the field texts and title.
    const double top = page_.top() + pt(kPad) + (hasGScale() ? 2 * line + pt(2 * kGap + kTick) : line / 2);
    // Two lines hold the tick texts and the axis title. drawFieldTicks adds up the same gaps, so
    // the title's descent ends at the pad; change both together.
    const double bottom = page_.bottom() - pt(kPad) - 2 * line - pt(kTick + 2 * kGap);
    // On a very low page the plots still get 10 points, which keeps the heights below positive,
    // though the drawing then overruns the page.
    const double height = std::max(pt(10), bottom - top);
    double stripHeight = 0;
    if (hasStrip()) {
        // A quarter, more when the strip's title needs it, never more than half.
        const double title = fm.horizontalAdvance(kStripTitle) + pt(2);
        // With a title of 60: a height of 400 gives the quarter, 100; a height of 200 gives the
        // title's 60; a height of 100 gives the half, 50.
        stripHeight = std::min(std::max(height / 4, title), height / 2);
    }
    const double gap = hasStrip() ? pt(4) : 0;
    main_ = QRectF(0, top, 0, height - stripHeight - gap);
    stripArea_ = QRectF(0, main_.bottom() + gap, 0, stripHeight);

    yTicks_ = fittedTicks(c_.range.ymin, c_.range.ymax, main_.height(), fm, false);
    if (hasStrip())
        stripTicks_ = fittedTicks(strip_.ymin, strip_.ymax, stripArea_.height(), fm, false);
    // One column serves both plots, measured by the widest text of either, so that their left
    // edges agree.
    double widest = 0;
    for (const auto* ticks : {&yTicks_, &stripTicks_})
        for (const Tick& t : *ticks)
            widest = std::max(widest, fm.horizontalAdvance(t.text));
    // From the page's edge inwards: pad, one line for the turned title, gap, widest text, gap,
    // tick. drawValueTicks places its parts by the same sums.
    layoutColumns(pt(kPad) + line + pt(kGap) + widest + pt(kGap + kTick));
    placeValueTitles();
}

void FigurePainter::placeValueTitles()
{
    mainTitleCentre_ = main_.center().y();
    stripTitleCentre_ = stripArea_.center().y();
    if (!hasStrip())
        return;
    const QFontMetricsF fm(labelFont_, p_.device());
    // The titles are turned, so their text width is their extent up and down the page.
    const double mainHalf = fm.horizontalAdvance(kIntensityTitle) / 2,
                 stripHalf = fm.horizontalAdvance(kStripTitle) / 2;
    // With the main title centred at 100 and half 30 long, a gap of 5, and the strip's title
    // centred at 140 and half 25 long, the overlap is 135 - 115 = 20, and each title moves by 10.
    const double overlap = mainTitleCentre_ + mainHalf + pt(kGap) - (stripTitleCentre_ - stripHalf);
    if (overlap <= 0)
        return;
    // Apart by as much as they meet, neither past the page's top or bottom.
    const double up = std::min(overlap / 2, mainTitleCentre_ - mainHalf - (page_.top() + pt(kPad)));
    // The main title rises only as far as there is room above it, and the strip's title takes the
    // rest: of an overlap of 20 with room for 4, it moves down by 16. Negative room counts as
    // none, so the main title then stays.
    mainTitleCentre_ -= std::max(0.0, up);
    stripTitleCentre_ += overlap - std::max(0.0, up);
}

void FigurePainter::layoutColumns(double leftWidth)
{
    const QFontMetricsF fm(labelFont_, p_.device());
    double left = page_.left() + leftWidth;
    double right = page_.right() - pt(kPad);
    // The texts at either end may reach past the page: the plot then narrows for them, and the
    // ticks are fitted again.
    for (int pass = 0;; ++pass) {
        // The lower bound keeps the division in crossings and the tick fitting meaningful when the
        // texts leave no width.
        const double width = std::max(pt(10), right - left);
        main_.setLeft(left);
        main_.setWidth(width);
        // Fitted anew in each pass, because a narrower plot may hold fewer ticks and then has
        // other texts at its ends.
        xTicks_ = fittedTicks(c_.range.xmin, c_.range.xmax, width, fm, true);
        gTicks_.clear();
        if (hasGScale())
            gTicks_ = fittedGTicks(c_.axis, c_.range, width, fm);
        // How far the outermost texts pass the pads. A text centred at 20 and half 30 wide starts
        // at -10; with the left bound at 3 it is 13 over, and the plot's left edge moves in by 13.
        double overLeft = 0, overRight = 0;
        for (const auto* ticks : {&xTicks_, &gTicks_})
            for (const Tick& t : *ticks) {
                const double x = xAt(main_, t.value), half = fm.horizontalAdvance(t.text) / 2;
                overLeft = std::max(overLeft, page_.left() + pt(kPad) - (x - half));
                overRight = std::max(overRight, x + half - (page_.right() - pt(kPad)));
            }
        // At most four passes, so that ticks which change with the width cannot keep the loop
        // going. Leaving before the edges move keeps the ticks matched to the width they were
        // fitted to.
        if ((overLeft <= 0 && overRight <= 0) || pass == 3)
            break;
        left += overLeft;
        right -= overRight;
    }
    // The same columns as the main plot, so that one field value has the same x in both.
    stripArea_.setLeft(main_.left());
    stripArea_.setWidth(main_.width());
}

void FigurePainter::paint()
{
    // The state is restored at the end, so the caller's painter keeps its own pen, font and hints.
    p_.save();
    p_.fillRect(page_, Qt::white);
    p_.setRenderHint(QPainter::Antialiasing, true);
    p_.setRenderHint(QPainter::TextAntialiasing, true);
    layout();
    p_.setFont(labelFont_);

    // The components come first, so that the calculated and observed curves lie over them.
    for (std::size_t k = 0; c_.showComponents && k < c_.curves.components.size(); ++k)
        drawCurve(c_.curves.components[k], main_, c_.range.ymin, c_.range.ymax, QColor::fromRgb(speciesColour(k)),
                  kComponentWidth);
    drawCurve(c_.curves.calculated, main_, c_.range.ymin, c_.range.ymax, kCalculatedColour, kCurveWidth);
    if (c_.curves.observed)
        drawCurve(*c_.curves.observed, main_, c_.range.ymin, c_.range.ymax, kObservedColour, kCurveWidth);
    // The frame follows the curves and covers their clipped ends at the plot's edge.
    drawFrame(main_);
    drawValueTicks(main_, yTicks_, c_.range.ymin, c_.range.ymax, kIntensityTitle, mainTitleCentre_);
    // With a strip below, the main plot gets bare ticks, and the strip carries the field texts and
    // the title for both.
    drawFieldTicks(main_, !hasStrip());
    if (hasStrip()) {
        // The zero line is a curve of two points, so drawCurve clips it away when zero lies
        // outside the strip's range. It is drawn before the residual, which lies on top.
        const Curve zero{{c_.range.xmin, c_.range.xmax}, {0, 0}};
        drawCurve(zero, stripArea_, strip_.ymin, strip_.ymax, kZeroColour, kFrameWidth);
        drawCurve(*c_.curves.residual, stripArea_, strip_.ymin, strip_.ymax, kResidualColour, kCurveWidth);
        drawFrame(stripArea_);
        drawValueTicks(stripArea_, stripTicks_, strip_.ymin, strip_.ymax, kStripTitle, stripTitleCentre_);
        drawFieldTicks(stripArea_, true);
    }
    if (hasGScale())
        drawGScale();
    // Last, because its white box has to cover the curves behind it.
    drawLegend();
    p_.restore();
}

void FigurePainter::drawCurve(const Curve& curve, const QRectF& area, double ymin, double ymax, const QColor& colour,
                              double widthPoints)
{
    // Eight columns a point (a pixel at 600 dpi) draw the line as all of its points would.
    const int columns = std::max(1, static_cast<int>(std::min(area.width(), area.width() / dotsPerPoint_ * 8)));
    // The columns are capped by the device's own: a plot 800 pixels wide at 96 dots per inch is
    // 600 points, which would ask for 4800 columns, and gets 800.
    const Curve shown = decimated(curve, c_.range.xmin, c_.range.xmax, columns);
    QPolygonF line;
    line.reserve(static_cast<qsizetype>(shown.x.size()));
    for (std::size_t i = 0; i < shown.x.size(); ++i)
        line.append(QPointF(xAt(area, shown.x[i]), yAt(area, shown.y[i], ymin, ymax)));
    QPen pen(colour, pt(widthPoints));
    // Round joins keep sharp peaks from growing the long spikes that mitred corners give.
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p_.save();
    // Points outside the range map outside the area, so the clip cuts them off. It is undone
    // straight after, since ticks and texts lie outside the plot.
    p_.setClipRect(area);
    p_.setPen(pen);
    p_.drawPolyline(line);
    p_.restore();
}

void FigurePainter::drawFrame(const QRectF& area)
{
    p_.setPen(QPen(Qt::black, pt(kFrameWidth)));
    // drawRect fills with the current brush, which would hide the curves already drawn.
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(area);
}

void FigurePainter::drawFieldTicks(const QRectF& area, bool withTexts)
{
    const QFontMetricsF fm(labelFont_, p_.device());
    p_.setPen(QPen(Qt::black, pt(kFrameWidth)));
    for (const Tick& t : xTicks_) {
        const double x = xAt(area, t.value);
        p_.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + pt(kTick)));
        if (withTexts)
            p_.drawText(QPointF(x - fm.horizontalAdvance(t.text) / 2, area.bottom() + pt(kTick + kGap) + fm.ascent()),
                        t.text);
    }
    if (!withTexts)
        return;
    const QString title = qs(axisTitle(c_.axis));
    // One text line and one gap below the tick texts' own baseline, as reserved in layout().
    const double baseline = area.bottom() + pt(kTick + 2 * kGap) + fm.height() + fm.ascent();
    p_.drawText(QPointF(area.center().x() - fm.horizontalAdvance(title) / 2, baseline), title);
}

void FigurePainter::drawValueTicks(const QRectF& area, const std::vector<Tick>& ticks, double ymin, double ymax,
                                   const QString& title, double titleCentre)
{
    const QFontMetricsF fm(labelFont_, p_.device());
    p_.setPen(QPen(Qt::black, pt(kFrameWidth)));
    double widest = 0;
    for (const Tick& t : ticks) {
        const double y = yAt(area, t.value, ymin, ymax);
        const double w = fm.horizontalAdvance(t.text);
        widest = std::max(widest, w);
        p_.drawLine(QPointF(area.left() - pt(kTick), y), QPointF(area.left(), y));
        // The text ends a gap before the tick and is centred on it: with an ascent of 12 and a
        // descent of 4 the baseline lies 4 below the tick.
        p_.drawText(QPointF(area.left() - pt(kTick + kGap) - w, y + (fm.ascent() - fm.descent()) / 2), t.text);
    }
    // The title turned to read upwards, in the column left of the widest texts of either plot.
    p_.save();
    // The baseline stands one ascent right of the pad, so the turned letters' tops touch the pad.
    // After the rotation x runs up the page, and starting at minus half the width centres the
    // title on titleCentre.
    p_.translate(page_.left() + pt(kPad) + fm.ascent(), titleCentre);
    p_.rotate(-90);
    p_.drawText(QPointF(-fm.horizontalAdvance(title) / 2, 0), title);
    p_.restore();
}

void FigurePainter::drawGScale()
{
    // No title without a scale under it.
    if (gTicks_.empty())
        return;
    QFont italic = labelFont_;
    italic.setItalic(true);
    const QFontMetricsF fm(labelFont_, p_.device());
    p_.setPen(QPen(Qt::black, pt(kFrameWidth)));
    // Texts sit above the ticks and the title one line and a gap higher still, which uses up
    // exactly the two lines layout() reserved at the top.
    const double textBaseline = main_.top() - pt(kTick + kGap) - fm.descent();
    for (const Tick& t : gTicks_) {
        const double x = xAt(main_, t.value);
        p_.drawLine(QPointF(x, main_.top() - pt(kTick)), QPointF(x, main_.top()));
        p_.drawText(QPointF(x - fm.horizontalAdvance(t.text) / 2, textBaseline), t.text);
    }
    p_.setFont(italic);
    const QFontMetricsF fi(italic, p_.device());
    const QString title = QStringLiteral("g");
    p_.drawText(QPointF(main_.center().x() - fi.horizontalAdvance(title) / 2, textBaseline - fm.height() - pt(kGap)),
                title);
    p_.setFont(labelFont_);
}

// The calculated curve is present in each list, so a count of one means there is nothing to tell
// apart. The colour index is the one paint() uses, which keeps names and lines matched.
std::vector<LegendEntry> FigurePainter::legendEntries() const
{
    std::vector<LegendEntry> entries{{kCalculatedColour, QStringLiteral("Calculated")}};
    if (c_.curves.observed)
        entries.push_back({kObservedColour, QStringLiteral("Observed")});
    for (std::size_t k = 0; c_.showComponents && k < c_.curves.components.size(); ++k)
        entries.push_back({QColor::fromRgb(speciesColour(k)), qs(speciesLegendName(c_.componentNames, k))});
    return entries;
}

// A score for comparing places, not an exact count: a curve running through a box 60 points wide
// adds about 61, while a steep line that passes the box between two samples adds nothing.
int FigurePainter::crossings(const QRectF& rect) const
{
    // Each curve looked at once a point across the rectangle, however many points it has.
    std::vector<const Curve*> curves{&c_.curves.calculated};
    if (c_.curves.observed)
        curves.push_back(&*c_.curves.observed);
    for (std::size_t k = 0; c_.showComponents && k < c_.curves.components.size(); ++k)
        curves.push_back(&c_.curves.components[k]);
    // Axis units per device unit, the reverse of xAt, to find the field under each sampled column.
    // Curves with no value there are skipped.
    const double perUnit = (c_.range.xmax - c_.range.xmin) / main_.width();
    int n = 0;
    for (double px = rect.left(); px <= rect.right(); px += pt(1))
        for (const Curve* c : curves)
            if (const std::optional<double> y = valueAt(*c, c_.range.xmin + (px - main_.left()) * perUnit)) {
                const double py = yAt(main_, *y, c_.range.ymin, c_.range.ymax);
                n += py >= rect.top() && py <= rect.bottom();
            }
    return n;
}

QRectF FigurePainter::legendFrame(const QSizeF& box) const
{
    // The plot's corner that hides the least of the curves, the top right first.
    const double inset = pt(kGap);
    const double lefts[] = {main_.right() - inset - box.width(), main_.left() + inset};
    const double tops[] = {main_.top() + inset, main_.bottom() - inset - box.height()};
    QRectF best;
    // Negative means no corner has been tried, so the first is taken whatever it hides. Later ones
    // must hide strictly less, so a tie keeps the order top right, top left, bottom right, bottom
    // left.
    int fewest = -1;
    for (const double top : tops)
        for (const double left : lefts) {
            // Never past the page's edge, whatever the plot's size.
            const QRectF frame(QPointF(std::max(left, page_.left() + pt(kPad)), top), box);
            const int hidden = crossings(frame);
            if (fewest < 0 || hidden < fewest) {
                best = frame;
                fewest = hidden;
            }
        }
    return best;
}

void FigurePainter::drawLegend()
{
    const std::vector<LegendEntry> entries = legendEntries();
    if (entries.size() < 2)
        return;
    const QFontMetricsF fm(legendFont_, p_.device());
    const double sample = pt(12), inner = pt(3);
    double widest = 0;
    for (const LegendEntry& e : entries)
        widest = std::max(widest, fm.horizontalAdvance(e.name));
    // For a widest name of 40 points the box is 6 + 12 + 2 + 40 = 60 points wide. The drawing
    // below steps through the same parts, so a change here needs one there.
    const QSizeF box(2 * inner + sample + pt(kGap) + widest, 2 * inner + entries.size() * fm.height());
    const QRectF frame = legendFrame(box);
    p_.setPen(QPen(QColor(160, 160, 160), pt(0.4)));
    p_.setBrush(Qt::white);
    p_.drawRect(frame);
    p_.setFont(legendFont_);
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const double top = frame.top() + inner + k * fm.height();
        const double mid = top + fm.height() / 2;
        p_.setPen(QPen(entries[k].colour, pt(kCurveWidth)));
        p_.drawLine(QPointF(frame.left() + inner, mid), QPointF(frame.left() + inner + sample, mid));
        p_.setPen(Qt::black);
        p_.drawText(QPointF(frame.left() + inner + sample + pt(kGap), top + fm.ascent()), entries[k].name);
    }
    p_.setFont(labelFont_);
}

}  // namespace

std::optional<FigureFormat> figureFormatFor(const QString& path)
{
    // The suffix is what follows the last dot: "run.2.SVG" gives svg, and a name without a dot
    // gives an empty suffix and so no format.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return FigureFormat::Png;
    if (suffix == QLatin1String("svg"))
        return FigureFormat::Svg;
    if (suffix == QLatin1String("pdf"))
        return FigureFormat::Pdf;
    return std::nullopt;
}

FigureContent figureContent(const AnalysisInput& input, FieldUnit unit)
{
    FigureContent content;
    // Each step feeds the next: the axis fixes the unit, the curves are computed in it, and the
    // range is taken from those curves.
    content.axis = fieldAxisOf(input, unit);
    content.curves = analysisCurves(input, content.axis);
    content.range = fullRange(content.curves);
    content.showComponents = !content.curves.components.empty();
    content.componentNames = input.componentNames;
    return content;
}

void paintFigure(QPainter& painter, const QRectF& page, const FigureContent& content)
{
    FigurePainter(painter, page, content).paint();
}

QImage figureImage(QSize pixels, double dpi, const FigureContent& content)
{
    QImage image(pixels, QImage::Format_RGB32);
    // An empty size or a failed allocation leaves a null image, which cannot be painted on. It is
    // handed back for the caller to test.
    if (image.isNull())
        return image;
    // An inch is 0.0254 m, so 300 dots per inch become 11811 per metre. It is set before painting
    // because the painter reads its point size from the image's resolution.
    const int dotsPerMetre = static_cast<int>(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    QPainter painter(&image);
    paintFigure(painter, QRectF(QPointF(0, 0), QSizeF(pixels)), content);
    return image;
}

EncodedFigure encodeFigure(FigureFormat format, const FigureSize& size, const FigureContent& content)
{
    EncodedFigure out;
    // The size is checked before anything is allocated. The flag tells the check whether the
    // resolution matters, as it does for a PNG alone.
    if (const auto error = figureSizeError(size, format == FigureFormat::Png)) {
        out.error = qs(*error);
        return out;
    }
    QBuffer buffer(&out.bytes);
    buffer.open(QIODevice::WriteOnly);
    if (format == FigureFormat::Png) {
        const QImage image = figureImage(
            QSize(figurePixels(size.widthMm, size.dpi), figurePixels(size.heightMm, size.dpi)), size.dpi, content);
        if (image.isNull())
            out.error = QStringLiteral("There is not enough memory for a picture of this size.");
        else
            image.save(&buffer, "PNG");
        return out;
    }
    // 160 mm become 160 / 25.4 * 2540 = 16000 units. Both vector formats are painted on this page.
    const QSizeF units(size.widthMm / kMmPerInch * kVectorDpi, size.heightMm / kMmPerInch * kVectorDpi);
    if (format == FigureFormat::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setResolution(kVectorDpi);
        svg.setSize(units.toSize());
        // The view box has the painted page's units, so one drawing unit stays a hundredth of a
        // millimetre in the SVG.
        svg.setViewBox(QRectF(QPointF(0, 0), units));
        svg.setTitle(QStringLiteral("Analysis View"));
        QPainter painter(&svg);
        paintFigure(painter, QRectF(QPointF(0, 0), units), content);
        return out;
    }
    QPdfWriter pdf(&buffer);
    pdf.setResolution(kVectorDpi);
    // An exact match keeps the size asked for, where a looser one could swap it for a standard
    // size close to it.
    pdf.setPageSize(
        QPageSize(QSizeF(size.widthMm, size.heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
    // Without margins the painter's origin is the page's corner, where the page rectangle starts.
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setTitle(QStringLiteral("Analysis View"));
    pdf.setCreator(QStringLiteral("Velmora"));
    QPainter painter(&pdf);
    paintFigure(painter, QRectF(QPointF(0, 0), units), content);
    return out;
}

}  // namespace velmora
