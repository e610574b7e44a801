/*
 * Lays out one calibration record as a single A4 page and returns the finished PDF as bytes, and
 * also renders the deviation graph as an image. The paint functions share one PagePainter, whose y
 * runs down the page: header, point tables, picture and correction entries each start where the
 * block before stopped, so their order matters. The foot is placed from the bottom edge instead.
 * Heights come from the metrics of the painter's current font, so a font must be set before
 * anything is measured or drawn with it. The picture takes up the slack, its height being what the
 * blocks around it leave, within limits.
 */
#include "RecordPdf.h"

#include "CalGrid.h"
#include "DeviationGraph.h"
#include "GraphCanvas.h"
#include "RecordCsv.h"
#include "RecordJson.h"

#include <QBuffer>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextOption>
#include <QtMath>
#include <algorithm>

namespace {

constexpr int Resolution = 300; // dots per inch of the page's coordinates
constexpr double MillimetresPerInch = 25.4;
constexpr double PageWidthMm = 210.0;
constexpr double PageHeightMm = 297.0;
constexpr double MarginMm = 12.0;
constexpr double TitlePoints = 18.0;
constexpr double VerdictPoints = 28.0;
constexpr double TextPoints = 9.0;
constexpr double TablePoints = 7.0;
constexpr double CorrectionPoints = 6.0;
constexpr double TableRowMm = 3.4;
constexpr double PictureHeightMm = 62.0;
// The floor wins over the room that is left: with less than this the picture still takes 30 mm,
// and the entries below it move down.
constexpr double MinPictureHeightMm = 30.0;
// The picture is drawn at about the window's size, so its labels keep their proportions.
const QSize PictureSize(1000, 400);
// Bounds the header's height however long the remarks are, as the tables and the picture have to
// follow on the same page.
constexpr int RemarksLines = 4;

const QColor OutsideColour(200, 0, 0);
const QColor PassColour(0, 128, 0);

// Millimetres to page coordinates, rounded to the nearest dot: 12 mm is 141.7 and gives 142, the
// page width of 210 mm gives 2480. Lengths rounded one by one may add up to a dot more or less
// than their rounded sum.
int dots(double mm)
{
    return qRound(mm * Resolution / MillimetresPerInch);
}

// The style hint lets Qt pick another sans-serif face where the named family is not installed.
// Text widths may then differ, which is why the layout measures text rather than assuming sizes.
QFont pageFont(double points, bool bold = false)
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// Paints top to bottom; y is where the next block starts.
class PagePainter
{
public:
    // The painter is held by reference and must outlive this object. With 12 mm margins left is
    // 142 and width 2197 dots (186 mm).
    explicit PagePainter(QPainter& painter)
        : painter(painter), left(dots(MarginMm)), width(dots(PageWidthMm - 2 * MarginMm))
    {
    }

    QPainter& painter;
    const int left;
    const int width;
    int y = dots(MarginMm);

    // Follows the font set at the moment of the call, so the same call gives another height after
    // setFont.
    int lineHeight() const { return painter.fontMetrics().height(); }
    // Takes y as the top of the line, while drawText wants the baseline, hence the added ascent.
    // Leaves y alone so that several texts can stand on one line; the caller moves on.
    void text(int x, const QString& text, const QColor& colour = Qt::black)
    {
        painter.setPen(colour);
        painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
    }
    void line(const QString& text)
    {
        this->text(left, text);
        y += lineHeight();
    }
    void gap(double mm) { y += dots(mm); }
    // Text wrapped within width from x, at word boundaries or, for a word longer than the line (an
    // instrument's name without spaces), anywhere; at most lines lines, whole ones only. Moves y
    // past what was drawn; returns whether all of the text fitted.
    bool wrapped(int x, int width, const QString& text, int lines)
    {
        QTextOption option(Qt::AlignLeft | Qt::AlignTop);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const int spacing = painter.fontMetrics().lineSpacing();
        const QRectF room(x, y, width, lines * spacing);
        // Measured in a rectangle of no height, the result tells how tall the whole text would be,
        // not how much of it fits the room.
        const qreal needed = painter.boundingRect(QRectF(x, y, width, 0), text, option).height();
        painter.save();
        // Text taller than its rectangle would otherwise be painted on over the rows below. The
        // restore lifts the clip again, along with the pen.
        painter.setClipRect(room);
        painter.setPen(Qt::black);
        painter.drawText(room, text, option);
        painter.restore();
        // Empty text still takes one line, so a row without a value keeps its height. With a
        // spacing of 40 and two lines, a need of 0 moves y by 40, 53.2 by 54 and 120 by 80.
        y += std::clamp(qCeil(needed), spacing, int(room.height()));
        // The one dot of slack keeps rounding in the measured height from counting as text cut
        // off.
        return needed <= room.height() + 1;
    }
    void rule()
    {
        painter.setPen(QPen(Qt::black, dots(0.2)));
        painter.drawLine(left, y, left + width, y);
    }
};

// A missing reading becomes empty text, a blank in the table and in the picture's grid alike; a
// reading of 0 is still written as "0".
QString readingText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QString();
}

QString procedureText(const CalibrationRecord& record)
{
    QString text = record.plan.isEmpty()
                       ? QStringLiteral("readings typed in or read with \"Read ADC values\"")
                       : QStringLiteral("run through the plan %1").arg(record.plan);
    text += QStringLiteral("; Samples %1, MaxSpread %2 counts").arg(record.samples).arg(record.maxSpread);
    // Tests whether a settle time was recorded, not its value, so a recorded 0 ms is printed too.
    if (record.settleMs)
        text += QStringLiteral(", Settle %1 ms").arg(*record.settleMs);
    return text;
}

QString asFoundText(const CalibrationRecord& record)
{
    if (!record.asFound)
        return QStringLiteral("no as-found record of this serial number: this record stands alone");
    // One arg call with all three texts fills the places in a single pass, so a percent sign with
    // a digit inside a record number is not taken for a place to fill.
    const CalibrationRecord& found = *record.asFound;
    return QStringLiteral("%1 of %2, %3")
        .arg(found.recordNumber, found.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), verdictText(found));
}

void paintHeader(PagePainter& page, const CalibrationRecord& record)
{
    QPainter& painter = page.painter;
    painter.setFont(pageFont(TitlePoints, true));
    const int titleTop = page.y;
    page.line(QStringLiteral("Calibration record"));

    painter.setFont(pageFont(VerdictPoints, true));
    const QString verdict = verdictText(record);
    const int verdictWidth = painter.fontMetrics().horizontalAdvance(verdict);
    const int savedY = page.y;
    // Goes back up to set the verdict at the right margin, level with the title.
    page.y = titleTop;
    page.text(page.left + page.width - verdictWidth, verdict, record.passed() ? PassColour : OutsideColour);
    // Continues below the taller of the two. The verdict's font is still set here, so lineHeight
    // is the verdict's height and savedY the end of the title.
    page.y = std::max(savedY, titleTop + page.lineHeight());

    painter.setFont(pageFont(TextPoints));
    const RecordFields& fields = record.fields;
    QString reference = fields.referenceInstrument;
    if (!fields.referenceDue.isEmpty())
        reference += QStringLiteral(" (calibration due %1)").arg(fields.referenceDue);
    std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("Record number"), record.recordNumber},
        {QStringLiteral("Serial number"), fields.serial},
        {QStringLiteral("Readings"), recordKindText(fields.kind) +
                                         (fields.kind == RecordKind::AsLeft
                                              ? QStringLiteral(" (after the new correction tables)")
                                              : QStringLiteral(" (before new correction tables)"))},
        {QStringLiteral("Device"), fields.device},
        {QStringLiteral("Date"), record.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"))},
        {QStringLiteral("Technician"), fields.technician},
        {QStringLiteral("Reference instrument"), reference},
        {QStringLiteral("Procedure"), procedureText(record)},
        {QStringLiteral("Tolerance"), QStringLiteral("every point within \u00B10.5 A of the ideal line "
                                                     "(1023 counts at 34.1 A)")},
    };
    // Index 3 puts the row right after "Readings" and before "Device"; it has to change if rows
    // are added or moved among the first three.
    if (fields.kind == RecordKind::AsLeft)
        rows.insert(rows.begin() + 3, {QStringLiteral("As found"), asFoundText(record)});
    const int valueX = page.left + dots(38);
    // A long value (a plan with its settings, a long instrument name) wraps within the margin.
    const int valueWidth = page.left + page.width - valueX;
    for (const auto& [label, value] : rows) {
        // The label leaves y where it is, so the value starts on the same line; wrapped then moves
        // past both.
        page.text(page.left, label + QLatin1Char(':'));
        page.wrapped(valueX, valueWidth, value, 2);
    }
    page.text(page.left, QStringLiteral("Remarks:"));
    // The page keeps room for a few lines of remarks; longer ones are whole in the JSON file.
    if (!page.wrapped(valueX, valueWidth, fields.remarks, RemarksLines)) {
        // wrapped has left y below the last whole line of remarks, so this note gets a line of its
        // own.
        page.text(valueX, QStringLiteral("(the remarks continue in the record's JSON file)"));
        page.y += page.lineHeight();
    }
    page.gap(2);
}

// The channel counts from 0 and is printed from 1. A channel without points is told apart first,
// since its count of 0 outside would otherwise read as a PASS.
QString channelSummary(const RecordChannel& summary, int channel)
{
    if (summary.points == 0)
        return QStringLiteral("ADC%1: no points").arg(channel + 1);
    return QStringLiteral("ADC%1: largest %2 A, %3")
        .arg(channel + 1)
        .arg(deviationText(summary.largestDeviation))
        .arg(summary.outside == 0 ? QStringLiteral("PASS") : QStringLiteral("FAIL, %1 outside").arg(summary.outside));
}

// One set of readings as a table from x over width; with spreads only when there is room for them.
// Returns where the table ends.
int paintPointTable(PagePainter& page, const CalibrationRecord& record, int x, int width, bool withSpreads)
{
    QPainter& painter = page.painter;
    // Remembered because y is put back before returning: the caller gets the bottom as the result
    // and decides where to go on, which lets two tables start at the same height.
    const int top = page.y;
    painter.setFont(pageFont(TablePoints, true));
    QStringList headers{QStringLiteral("Row"), QStringLiteral("I/A"), QStringLiteral("ADC1"), QStringLiteral("ADC2"),
                        QStringLiteral("ADC3")};
    if (withSpreads)
        headers << QStringLiteral("Spread1") << QStringLiteral("Spread2") << QStringLiteral("Spread3");
    headers << QStringLiteral("dI1/A") << QStringLiteral("dI2/A") << QStringLiteral("dI3/A");
    // Row, current and three readings fill columns 0 to 4; the deviations follow at 5, or at 8
    // when three spreads stand between. These numbers must agree with the order of the headers.
    const int deviationColumn = withSpreads ? 8 : 5;
    // Whole dots per column: the full width of 2197 over 11 columns gives 199, half of it, 1098,
    // over 8 gives 137. The few dots left over stay empty at the right.
    const int column = width / static_cast<int>(headers.size());
    // Right-aligned in each column, as numbers are read.
    const auto cell = [&](int index, const QString& text, const QColor& colour = Qt::black) {
        page.text(x + (index + 1) * column - dots(2) - painter.fontMetrics().horizontalAdvance(text), text,
                  colour);
    };
    for (int i = 0; i < headers.size(); ++i)
        cell(i, headers[i]);
    page.y += dots(TableRowMm);
    // Stops 1 mm short of the width so that the rules of two tables side by side do not join.
    const auto rule = [&] {
        painter.setPen(QPen(Qt::black, dots(0.2)));
        painter.drawLine(x, page.y, x + width - dots(1), page.y);
    };
    rule();
    page.gap(0.5);
    painter.setFont(pageFont(TablePoints));
    for (const RecordPoint& point : record.points) {
        cell(0, QString::number(point.row));
        cell(1, numberText(point.amps));
        for (int channel = 0; channel < PhaseChannels; ++channel) {
            cell(2 + channel, readingText(point.reading[channel]));
            if (withSpreads)
                cell(5 + channel, readingText(point.spread[channel]));
            // A point without a deviation for this channel leaves the cell blank and gets no
            // verdict, so within is read only where there is a deviation.
            if (point.deviation[channel]) {
                // The asterisk marks the point even where the colour is lost, as in a black and
                // white print; the callers print its meaning below the table.
                const bool outside = !point.within[channel];
                cell(deviationColumn + channel,
                     deviationText(*point.deviation[channel]) + (outside ? QStringLiteral("*") : QString()),
                     outside ? OutsideColour : Qt::black);
            }
        }
        page.y += dots(TableRowMm);
    }
    rule();
    page.gap(1);
    const int bottom = page.y;
    page.y = top;
    return bottom;
}

void paintPoints(PagePainter& page, const CalibrationRecord& record)
{
    QPainter& painter = page.painter;
    page.y = paintPointTable(page, record, page.left, page.width, true);
    painter.setFont(pageFont(TablePoints));
    QStringList summaries;
    for (int channel = 0; channel < PhaseChannels; ++channel)
        summaries << channelSummary(record.channels[channel], channel);
    page.line(summaries.join(QStringLiteral("     ")) + QStringLiteral("     * outside \u00B10.5 A"));
    page.gap(1.5);
}

// An as-left record beside the as-found one it follows: each set with its own verdicts.
void paintBothSets(PagePainter& page, const CalibrationRecord& asLeft)
{
    QPainter& painter = page.painter;
    // Needs asFound to be set, which recordPdf checks before calling.
    const CalibrationRecord& asFound = *asLeft.asFound;
    const int half = page.width / 2;
    const std::pair<const CalibrationRecord*, int> sets[] = {{&asFound, page.left}, {&asLeft, page.left + half}};
    // Both sets start at the same y and may differ in their number of points, so the deeper end is
    // kept and the page goes on from there.
    int bottom = page.y;
    for (const auto& [set, x] : sets) {
        const int top = page.y;
        painter.setFont(pageFont(TextPoints, true));
        const QString title = QStringLiteral("%1: %2").arg(recordKindText(set->fields.kind), verdictText(*set));
        page.text(x, title, set->passed() ? PassColour : OutsideColour);
        page.y += page.lineHeight();
        page.y = paintPointTable(page, *set, x, half, false);
        painter.setFont(pageFont(TablePoints));
        for (int channel = 0; channel < PhaseChannels; ++channel) {
            page.text(x, channelSummary(set->channels[channel], channel));
            page.y += page.lineHeight();
        }
        bottom = std::max(bottom, page.y);
        page.y = top;
    }
    page.y = bottom;
    page.text(page.left, QStringLiteral("* outside \u00B10.5 A"));
    page.y += page.lineHeight();
    page.gap(1.5);
}

// What the correction entries and the foot below the picture take.
int heightBelowPicture(QPainter& painter)
{
    // Has to mirror paintCorrections and paintFoot: a title, the row of amperes with one row for
    // each channel, and the foot's line. The 4 mm beyond the margin cover the gap under the
    // picture and some air. Change it together with them. It leaves the painter with another font.
    painter.setFont(pageFont(TablePoints, true));
    const int title = painter.fontMetrics().height();
    painter.setFont(pageFont(CorrectionPoints));
    const int entries = (1 + PhaseChannels) * painter.fontMetrics().height();
    painter.setFont(pageFont(TablePoints));
    const int foot = painter.fontMetrics().height();
    return title + entries + foot + dots(MarginMm + 4);
}

void paintPicture(PagePainter& page, const CalibrationRecord& record)
{
    // A long table (an as-left record beside its as-found one, more remarks) leaves the picture
    // less room rather than pushing the entries into the foot.
    // Beside the as-found set the picture and the entries below it are the as-left set's: said so,
    // lest they be read as the tables the unit was found with.
    if (record.fields.kind == RecordKind::AsLeft) {
        page.painter.setFont(pageFont(TablePoints, true));
        page.line(QStringLiteral("Deviation of the as-left readings"));
    }
    // Reckoned only now, as the title line above may have moved y.
    const int room = dots(PageHeightMm) - heightBelowPicture(page.painter) - page.y;
    // The limits are 354 and 732 dots: a room of 500 is used as it is, 900 gives 732 and 200 gives
    // 354.
    const QRect target(page.left, page.y, page.width, std::clamp(room, dots(MinPictureHeightMm), dots(PictureHeightMm)));
    // The image is scaled to fill the target, so a lower target flattens the graph rather than
    // cutting it off.
    page.painter.drawImage(target, recordDeviationPicture(record, PictureSize));
    page.y = target.bottom() + dots(2);
}

void paintCorrections(PagePainter& page, const CalibrationRecord& record)
{
    QPainter& painter = page.painter;
    painter.setFont(pageFont(TablePoints, true));
    page.line(record.fields.kind == RecordKind::AsLeft
                  ? QStringLiteral("Correction entries from the as-left readings (counts, 0 to 34 A)")
                  : QStringLiteral("Correction entries (counts, 0 to 34 A)"));
    painter.setFont(pageFont(CorrectionPoints));
    const int label = dots(10);
    // The amperes share what the label column leaves: with 35 of them, 2197 less 118 gives 59 dots
    // each.
    const int column = (page.width - label) / CorrectedAmperes;
    // Takes a function from ampere to text, so that the heading and the channels' entries go
    // through the same column arithmetic and stay aligned.
    const auto row = [&](const QString& name, const auto& value) {
        page.text(page.left, name);
        for (int a = 0; a < CorrectedAmperes; ++a) {
            const QString text = value(a);
            page.text(page.left + label + (a + 1) * column - painter.fontMetrics().horizontalAdvance(text),
                      text);
        }
        page.y += page.lineHeight();
    };
    row(QStringLiteral("A"), [](int a) { return QString::number(a); });
    for (int channel = 0; channel < PhaseChannels; ++channel) {
        const auto& corrections = record.channels[channel].corrections;
        const QString name = QStringLiteral("ADC%1").arg(channel + 1);
        // Without corrections there is nothing to dereference, so the reason is printed across the
        // row. That line is as high as a row of entries, which keeps heightBelowPicture right.
        if (!corrections) {
            page.line(name + QStringLiteral("   none: fewer than two points or none at 0 A"));
            continue;
        }
        row(name, [&corrections](int a) { return QString::number((*corrections)[a]); });
    }
}

void paintFoot(PagePainter& page, const CalibrationRecord& record)
{
    QPainter& painter = page.painter;
    painter.setFont(pageFont(TablePoints));
    // Set from the page's bottom edge whatever was painted before, so that the foot's line ends at
    // the margin. The rule runs along the top of that line.
    page.y = dots(PageHeightMm - MarginMm) - page.lineHeight();
    page.rule();
    // A record is one page; the count is printed so that a missing page would show. Left of the
    // date, so a long serial number never runs into it.
    page.text(page.left, QStringLiteral("%1 %2     Record %3, page 1 of 1")
                             .arg(record.programName, record.programVersion, record.recordNumber));
    const QString taken = isoDateTimeWithOffset(record.taken);
    page.text(page.left + page.width - painter.fontMetrics().horizontalAdvance(taken), taken);
}

} // namespace

// Only the currents and readings go into the grid; the deviations stored in the record are not
// passed on to the drawing. Missing readings go in as empty cells.
QImage recordDeviationPicture(const CalibrationRecord& record, QSize size)
{
    // The view draws from a grid; this one holds just the record's points.
    CalGrid grid(static_cast<int>(record.points.size()));
    for (std::size_t i = 0; i < record.points.size(); ++i) {
        const RecordPoint& point = record.points[i];
        // Grid rows count from 1 and are filled without gaps in the order of the points, whatever
        // row number a point carries itself.
        const int row = static_cast<int>(i) + 1;
        grid.setCell(CalGrid::CurrentColumn, row, point.currentText);
        for (int channel = 0; channel < PhaseChannels; ++channel)
            grid.setCell(CalGrid::FirstReadingColumn + channel, row, readingText(point.reading[channel]));
    }
    QImage picture(size, QImage::Format_RGB32);
    // A new QImage has undefined contents, so the background must be filled before drawing.
    picture.fill(Qt::white);
    CanvasState state;
    {
        // The inner block ends the canvas before the picture is returned, while the state it
        // refers to lives on outside.
        GraphCanvas canvas(picture, state);
        drawDeviationGraph(canvas, grid);
    }
    return picture;
}

QByteArray recordPdf(const CalibrationRecord& record)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The block matters: at its end the painter and then the writer are destroyed, which
        // completes the PDF in the buffer. Returned from inside it, bytes would lack the end of
        // the document.
        QPdfWriter writer(&buffer);
        // No margins here, so that coordinates start at the paper's edge; PagePainter keeps the
        // margin itself.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        // Must match the constant that dots uses and be set before the painter starts, or lengths
        // and fonts would be scaled differently.
        writer.setResolution(Resolution);
        writer.setTitle(QStringLiteral("Calibration record %1").arg(record.recordNumber));
        writer.setCreator(QStringLiteral("%1 %2").arg(record.programName, record.programVersion));
        QPainter painter(&writer);
        PagePainter page(painter);
        paintHeader(page, record);
        // Decided by whether an as-found record is attached, not by the kind: an as-left record
        // that stands alone gets the single wide table with its spreads.
        if (record.asFound)
            paintBothSets(page, record);
        else
            paintPoints(page, record);
        paintPicture(page, record);
        paintCorrections(page, record);
        paintFoot(page, record);
    }
    return bytes;
}
