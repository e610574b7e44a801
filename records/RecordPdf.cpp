/*
 * Lays a calibration record out on one A4 page and returns the PDF's bytes. recordPdf sets up the
 * writer and passes one PagePainter through the header, points, picture, correction and foot
 * blocks in that order. The blocks share its painter and its y: each starts where the one before
 * left y, except the foot, which is set from the page's bottom edge. No block starts a new page,
 * so a taller one moves those after it towards the foot.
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
#include <algorithm>

namespace {

constexpr int Resolution = 300; // dots per inch of the page's coordinates
constexpr double MillimetresPerInch = 25.4;
// Must agree with the A4 portrait layout recordPdf gives the writer.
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
// The picture is drawn at about the window's size, so its labels keep their proportions.
const QSize PictureSize(1000, 400);
constexpr int RemarksLines = 4;

const QColor OutsideColour(200, 0, 0);
const QColor PassColour(0, 128, 0);

// Rounds to the nearest dot: the 12 mm margin is 12 * 300 / 25.4 = 141.7, so 142 dots.
int dots(double mm)
{
    return qRound(mm * Resolution / MillimetresPerInch);
}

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
    // Keeps a reference, so the painter must outlive this object. The usable width is 210 - 24 =
    // 186 mm, or 2197 dots.
    explicit PagePainter(QPainter& painter)
        : painter(painter), left(dots(MarginMm)), width(dots(PageWidthMm - 2 * MarginMm))
    {
    }

    QPainter& painter;
    const int left;
    const int width;
    int y = dots(MarginMm);

    // Measured with the painter's current font, so set the font before asking.
    int lineHeight() const { return painter.fontMetrics().height(); }
    // Leaves y alone, so several texts can share a row; the caller moves y on.
    void text(int x, const QString& text, const QColor& colour = Qt::black)
    {
        painter.setPen(colour);
        // drawText takes the baseline, while y is the top of the row; the ascent bridges the two.
        painter.drawText(QPoint(x, y + painter.fontMetrics().ascent()), text);
    }
    void line(const QString& text)
    {
        this->text(left, text);
        y += lineHeight();
    }
    void gap(double mm) { y += dots(mm); }
    void rule()
    {
        painter.setPen(QPen(Qt::black, dots(0.2)));
        painter.drawLine(left, y, left + width, y);
    }
};

// A missing reading becomes a blank cell, which keeps it apart from a reading of 0.
QString readingText(const std::optional<int>& value)
{
    return value ? QString::number(*value) : QString();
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
    page.y = titleTop;
    page.text(page.left + page.width - verdictWidth, verdict, record.passed() ? PassColour : OutsideColour);
    // The verdict's font is still set, so this clears the taller of the two: 28 points against the
    // title's 18.
    page.y = std::max(savedY, titleTop + page.lineHeight());

    painter.setFont(pageFont(TextPoints));
    const RecordFields& fields = record.fields;
    QString reference = fields.referenceInstrument;
    if (!fields.referenceDue.isEmpty())
        reference += QStringLiteral(" (calibration due %1)").arg(fields.referenceDue);
    QString settings =
        QStringLiteral("Samples %1, MaxSpread %2 counts").arg(record.samples).arg(record.maxSpread);
    if (record.settleMs)
        settings += QStringLiteral(", Settle %1 ms").arg(*record.settleMs);
    // The tolerance row is a fixed text, as is the legend under the points: neither follows a
    // change of the limit by itself. 1023 counts at 34.1 A are 30 counts per ampere, so 0.5 A is
    // 15 counts.
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("Device"), fields.device},
        {QStringLiteral("Date"), record.taken.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss t"))},
        {QStringLiteral("Technician"), fields.technician},
        {QStringLiteral("Reference instrument"), reference},
        {QStringLiteral("Readings"), settings},
        {QStringLiteral("Tolerance"), QStringLiteral("every point within \u00B10.5 A of the ideal line "
                                                     "(1023 counts at 34.1 A)")},
    };
    const int valueX = page.left + dots(38);
    for (const auto& [label, value] : rows) {
        page.text(page.left, label + QLatin1Char(':'));
        page.text(valueX, value);
        page.y += page.lineHeight();
    }
    page.text(page.left, QStringLiteral("Remarks:"));
    // The page keeps room for a few lines of remarks; longer ones are whole in the JSON file.
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const QRect room(valueX, page.y, page.left + page.width - valueX, RemarksLines * page.lineHeight());
    // The height the whole text needs at this width, even beyond the room; drawText below clips to
    // the room.
    const int needed =
        painter.boundingRect(room.x(), room.y(), room.width(), 0, flags, fields.remarks).height();
    painter.setPen(Qt::black);
    painter.drawText(room, flags, fields.remarks);
    // Empty remarks still take one line, so the label is not overprinted; six lines of text move y
    // by four, and the notice adds a fifth.
    page.y += std::clamp(needed, page.lineHeight(), room.height());
    if (needed > room.height()) {
        page.text(valueX, QStringLiteral("(the remarks continue in the record's JSON file)"));
        page.y += page.lineHeight();
    }
    page.gap(2);
}

void paintPoints(PagePainter& page, const CalibrationRecord& record)
{
    QPainter& painter = page.painter;
    painter.setFont(pageFont(TablePoints, true));
    const QStringList headers{QStringLiteral("Row"),     QStringLiteral("I/A"),     QStringLiteral("ADC1"),
                              QStringLiteral("ADC2"),    QStringLiteral("ADC3"),    QStringLiteral("Spread1"),
                              QStringLiteral("Spread2"), QStringLiteral("Spread3"), QStringLiteral("dI1/A"),
                              QStringLiteral("dI2/A"),   QStringLiteral("dI3/A")};
    // Whole dots: 2197 / 11 gives 199, and the 8 left over stay free at the right.
    const int column = page.width / static_cast<int>(headers.size());
    // Right-aligned in each column, as numbers are read.
    const auto cell = [&](int index, const QString& text, const QColor& colour = Qt::black) {
        const int x =
            page.left + (index + 1) * column - dots(2) - painter.fontMetrics().horizontalAdvance(text);
        page.text(x, text, colour);
    };
    for (int i = 0; i < headers.size(); ++i)
        cell(i, headers[i]);
    page.y += dots(TableRowMm);
    page.rule();
    page.gap(0.5);
    painter.setFont(pageFont(TablePoints));
    for (const RecordPoint& point : record.points) {
        cell(0, QString::number(point.row));
        cell(1, recordNumber(point.amps));
        // Readings sit in columns 2 to 4, spreads in 5 to 7 and deviations in 8 to 10, so the
        // offsets, the headers and PhaseChannels must change together.
        for (int channel = 0; channel < PhaseChannels; ++channel) {
            cell(2 + channel, readingText(point.reading[channel]));
            cell(5 + channel, readingText(point.spread[channel]));
            if (point.deviation[channel]) {
                const bool outside = !point.within[channel];
                // The asterisk keeps the mark visible without colour. It is measured with the
                // number, so the digits move left by its width.
                cell(8 + channel,
                     deviationText(*point.deviation[channel]) + (outside ? QStringLiteral("*") : QString()),
                     outside ? OutsideColour : Qt::black);
            }
        }
        page.y += dots(TableRowMm);
    }
    page.rule();
    page.gap(1);
    painter.setFont(pageFont(TablePoints));
    QStringList summaries;
    for (int channel = 0; channel < PhaseChannels; ++channel) {
        const RecordChannel& summary = record.channels[channel];
        if (summary.points == 0)
            summaries << QStringLiteral("ADC%1: no points").arg(channel + 1);
        else
            summaries << QStringLiteral("ADC%1: largest %2 A, %3")
                             .arg(channel + 1)
                             .arg(deviationText(summary.largestDeviation))
                             .arg(summary.outside == 0
                                      ? QStringLiteral("PASS")
                                      : QStringLiteral("FAIL, %1 outside").arg(summary.outside));
    }
    page.line(summaries.join(QStringLiteral("     ")) + QStringLiteral("     * outside \u00B10.5 A"));
    page.gap(1.5);
}

void paintPicture(PagePainter& page, const CalibrationRecord& record)
{
    const QRect target(page.left, page.y, page.width, dots(PictureHeightMm));
    page.painter.drawImage(target, recordDeviationPicture(record, PictureSize));
    // QRect::bottom() is the last row inside the rectangle, y + 732 - 1, so the next block starts
    // 755 dots below this one's top.
    page.y = target.bottom() + dots(2);
}

void paintCorrections(PagePainter& page, const CalibrationRecord& record)
{
    QPainter& painter = page.painter;
    painter.setFont(pageFont(TablePoints, true));
    page.line(QStringLiteral("Correction entries (counts, 0 to 34 A)"));
    painter.setFont(pageFont(CorrectionPoints));
    const int label = dots(10);
    const int column = (page.width - label) / CorrectedAmperes;
    // value maps an ampere to its text, so the heading and the channels share the same
    // right-aligned columns. The name has the first 10 mm to itself.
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
    // Set from the page's edge, whatever y was: one line above the bottom margin at 285 mm, or
    // 3366 dots.
    page.y = dots(PageHeightMm - MarginMm) - page.lineHeight();
    page.rule();
    page.text(page.left, QStringLiteral("%1 %2").arg(record.programName, record.programVersion));
    const QString taken = isoDateTimeWithOffset(record.taken);
    page.text(page.left + page.width - painter.fontMetrics().horizontalAdvance(taken), taken);
}

} // namespace

QImage recordDeviationPicture(const CalibrationRecord& record, QSize size)
{
    // The view draws from a grid; this one holds just the record's points.
    CalGrid grid(static_cast<int>(record.points.size()));
    for (std::size_t i = 0; i < record.points.size(); ++i) {
        const RecordPoint& point = record.points[i];
        // Rows follow the order of the points from 1 without gaps; point.row, the number printed
        // in the table, plays no part.
        const int row = static_cast<int>(i) + 1;
        grid.setCell(CalGrid::CurrentColumn, row, point.currentText);
        for (int channel = 0; channel < PhaseChannels; ++channel)
            grid.setCell(CalGrid::FirstReadingColumn + channel, row, readingText(point.reading[channel]));
    }
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    CanvasState state;
    {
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
        QPdfWriter writer(&buffer);
        // Set before the painter starts, as a later layout would apply only from the next page.
        // With no margins the coordinates start at the paper's edge, and PagePainter adds the 12
        // mm itself.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        // Must be the resolution dots() uses, or the millimetres would no longer match the paper.
        writer.setResolution(Resolution);
        writer.setTitle(QStringLiteral("Calibration record %1").arg(record.fields.device));
        writer.setCreator(QStringLiteral("%1 %2").arg(record.programName, record.programVersion));
        // The end of the block destroys the painter before the writer, which finishes the
        // document; bytes is complete only after that.
        QPainter painter(&writer);
        PagePainter page(painter);
        paintHeader(page, record);
        paintPoints(page, record);
        paintPicture(page, record);
        paintCorrections(page, record);
        paintFoot(page, record);
    }
    return bytes;
}
