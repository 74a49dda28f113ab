// SPDX-License-Identifier: MIT
#include "tablecolumns.h"

#include "readingcolumns.h"

#include "rangeitem.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>
#include <algorithm>

namespace {

// The digit that renders widest in the view's font decides the width of every number.
QChar widestDigit(const QFontMetrics& metrics)
{
    QChar widest = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c)
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(c);
    return widest;
}

QString digitsPattern(const QString& pattern, QChar digit)
{
    QString text = pattern;
    text.replace(QLatin1Char('8'), digit);
    return text;
}

int textWidth(const QFontMetrics& metrics, const QString& text)
{
    return metrics.horizontalAdvance(text);
}

} // namespace

QList<QStringList> TableColumns::boundingTexts(const QList<RangeItem*>& rows, int samplePoints)
{
    QList<QStringList> texts;
    const int digits = std::max(5, int(QString::number(std::max(samplePoints, 1)).size()));
    texts.append({QString(digits, QLatin1Char('8'))});
    texts.append({QStringLiteral("88:88:88")});
    QStringList functions;
    QStringList ranges;
    QStringList units;
    for (const RangeItem* row : rows) {
        functions.append(row->function);
        ranges.append(QString::number(row->range));
        units.append(row->unit);
    }
    texts.append(functions);
    texts.append(ranges);
    // Six display characters: sign, four digits and the decimal point, or the overload text.
    texts.append({QStringLiteral("-8888."), QStringLiteral("-.OL "), QStringLiteral("Err")});
    texts.append(units);
    return texts;
}

void TableColumns::fit(QTableView* view, const QList<QStringList>& texts)
{
    const QFontMetrics metrics(view->font());
    const QChar digit = widestDigit(metrics);
    // What the item delegate adds around a cell's text, plus the grid line.
    const int margin =
        2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1) + 2;
    QHeaderView* header = view->horizontalHeader();
    for (int c = 0; c < Count && c < texts.size(); ++c) {
        int width = std::max(ReadingColumns::column(c).baseWidth, header->sectionSizeHint(c));
        for (const QString& text : texts.at(c))
            width = std::max(width, textWidth(metrics, digitsPattern(text, digit)) + margin);
        view->setColumnWidth(c, width);
    }
}

void TableColumns::prepare(QTableView* view)
{
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    view->horizontalHeader()->setSectionsClickable(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The model labels no rows (the number column does). An empty row header would still
    // measure its sections on every appended row, which dominates a long recording's cost.
    view->verticalHeader()->hide();
}
