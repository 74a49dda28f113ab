// SPDX-License-Identifier: MIT
#include "statspanel.h"

#include "dmmmodel.h"
#include "reading.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <algorithm>

namespace {
const QString NoValue = QStringLiteral("\u2014"); // em dash: nothing to show yet
constexpr int MaxDecimals = 12;                   // far below any resolution a meter reports
} // namespace

StatsPanel::StatsPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statsPanel"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 2, 4, 2);
    grid->setHorizontalSpacing(8);
    countValue = addField(0, 0, tr("Count"), "countValue");
    minValue = addField(0, 1, tr("Min"), "minValue");
    maxValue = addField(0, 2, tr("Max"), "maxValue");
    meanValue = addField(1, 0, tr("Mean"), "meanValue");
    stddevValue = addField(1, 1, tr("Std dev"), "stddevValue");
    spanValue = addField(1, 2, tr("Span"), "spanValue");
    overloadValue = addField(2, 0, tr("Overload"), "overloadValue");
    errorValue = addField(2, 1, tr("Err"), "errorValue");
    outOfLimitsValue = addField(2, 2, tr("Out of limits"), "outOfLimitsValue");
    overloadValue->setToolTip(tr("Overload readings take no part in the figures."));
    errorValue->setToolTip(tr("Readings without a number take no part in the figures."));
    showStats();
}

StatsPanel::~StatsPanel() = default;

void StatsPanel::addReading(const Reading& reading)
{
    stats.add(reading);
    showStats();
}

void StatsPanel::clear()
{
    stats.reset();
    showStats();
}

void StatsPanel::setLimits(const LimitCheck& limits)
{
    stats.setLimits(limits);
}

void StatsPanel::recount(const DMMModel& model)
{
    stats.reset();
    for (int row = 0; row < model.rowCount(); ++row)
        stats.add(Reading::fromRecord(*model.record(row), row + 1));
    showStats();
}

// The figures change with every reading. Each sits in a cell of its own that the grid sizes,
// and that has no layout: a new text repaints the figure alone, and never lays the panel and
// the whole window out again.
QLabel* StatsPanel::addField(int row, int column, const QString& name, const char* objectName)
{
    auto* grid = static_cast<QGridLayout*>(layout());
    auto* cell = new QWidget(this);
    auto* value = new QLabel(cell);
    value->setObjectName(QLatin1String(objectName));
    value->setAutoFillBackground(true); // opaque: repainted alone, not with the panel beneath
    cell->setMinimumSize(fontMetrics().horizontalAdvance(QStringLiteral("-000.0000 mV")),
                         qMax(value->sizeHint().height(), fontMetrics().height()));
    cell->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    cell->installEventFilter(this);
    grid->addWidget(new QLabel(name + QLatin1Char(':'), this), row, 2 * column);
    grid->addWidget(cell, row, 2 * column + 1);
    grid->setColumnStretch(2 * column + 1, 1);
    return value;
}

// A selectable label lays its text out as a document, which costs more than all else the
// panel does per reading: the figures become selectable only while the pointer is over the
// panel, and keep a selection made there.
void StatsPanel::setFiguresSelectable(bool selectable)
{
    for (QLabel* value : {countValue, minValue, maxValue, meanValue, stddevValue, spanValue,
                          overloadValue, errorValue, outOfLimitsValue})
        if (selectable || !value->hasSelectedText())
            value->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse
                                                      : Qt::NoTextInteraction);
}

void StatsPanel::enterEvent(QEvent* event)
{
    setFiguresSelectable(true);
    QWidget::enterEvent(event);
}

void StatsPanel::leaveEvent(QEvent* event)
{
    setFiguresSelectable(false);
    QWidget::leaveEvent(event);
}

bool StatsPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) {
        auto* cell = static_cast<QWidget*>(watched);
        // A fixed size: a new text then asks its cell for no layout pass at all.
        if (auto* value = cell->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
            value->move(0, 0);
            value->setFixedSize(cell->size());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void StatsPanel::showStats()
{
    const RunningStats& values = stats.values();
    const qint64 count = values.count();
    countValue->setText(QString::number(count));
    // Readings are shown at the meter's own resolution; figures computed from many readings
    // earn one digit more, no further.
    const int decimals = stats.currentDecimals();
    minValue->setText(count > 0 ? withUnit(values.min(), decimals) : NoValue);
    maxValue->setText(count > 0 ? withUnit(values.max(), decimals) : NoValue);
    meanValue->setText(count > 0 ? withUnit(values.mean(), decimals + 1) : NoValue);
    stddevValue->setText(count > 1 ? withUnit(values.stddev(), decimals + 1) : NoValue);
    spanValue->setText(count > 0 ? withUnit(values.span(), decimals) : NoValue);
    overloadValue->setText(QString::number(stats.overloadCount()));
    errorValue->setText(QString::number(stats.errorCount()));
    outOfLimitsValue->setText(QString::number(stats.outOfLimitsCount()));
}

QString StatsPanel::withUnit(double baseValue, int decimals) const
{
    QString number =
        QString::number(stats.toCurrentUnit(baseValue), 'f', qBound(0, decimals, MaxDecimals));
    // A small negative value rounds to zero: no "-0.000"
    if (number.startsWith(QLatin1Char('-')) &&
        std::all_of(number.cbegin() + 1, number.cend(),
                    [](QChar c) { return c == QLatin1Char('0') || c == QLatin1Char('.'); }))
        number.remove(0, 1);
    const QString unit = stats.currentUnit();
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}
