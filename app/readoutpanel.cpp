// SPDX-License-Identifier: MIT
#include "readoutpanel.h"

#include "dmm.h"
#include "dmmdata.h"
#include "rangeitem.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Function codes the readout treats specially.
constexpr uint8_t ShortTest = 9;
constexpr uint8_t Diode = 10;
constexpr uint8_t InductorFirst = 11; // Inductor, Inductor-Q, Inductor-R
constexpr uint8_t InductorLast = 13;
constexpr uint8_t CapFirst = 14; // Cap, Cap-D, Cap-R
constexpr uint8_t CapLast = 16;
// Scr shares the diode icons with Diode: showIndicators shows diodeLabel for either code.
constexpr uint8_t Scr = 18;

// A record without a range item gives 255, which matches none of the codes above, so it shows no
// diode or short-test icon, no L/C or parameter letter and no test conditions.
uint8_t codeOf(const DmmData& data)
{
    return data.item() ? data.item()->code : 255;
}

// Spans both runs, 11 to 16, so every inductance and capacitance code counts.
bool isLcr(uint8_t code)
{
    return code >= InductorFirst && code <= CapLast;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // texts come from the meter: never render markup
    return label;
}

// A pixmap that failed to load is returned null and unscaled; any other is fitted into 48x24 with
// its aspect kept, so a 32x32 icon becomes 24x24.
QPixmap loadDiodeIcon(const QString& path)
{
    const QPixmap icon(path);
    if (icon.isNull())
        return icon;
    return icon.scaled(48, 24, Qt::KeepAspectRatio, Qt::FastTransformation);
}

} // namespace

// Labels are created before the layout, which places them. The watchdog is only configured here:
// startWatching or the first reading starts it.
ReadoutPanel::ReadoutPanel(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("readoutFrame"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Plain);
    setMinimumWidth(400);
    setFixedHeight(150);
    // diodeIcons[0] to [3] hold dio1 to dio4, in the order diodeIcon picks them.
    for (int i = 0; i < 4; ++i)
        diodeIcons[i] = loadDiodeIcon(QStringLiteral(":/image/dio%1.ico").arg(i + 1));
    shortTestIcon = QPixmap(QStringLiteral(":/image/sct2.png"));
    createLabels();
    createLayout();
    staleTimer.setSingleShot(true);
    staleTimer.setInterval(DefaultStaleAfterMs);
    // Fires once per silence: the timer is single-shot and only a new reading or startWatching
    // arms it again.
    connect(&staleTimer, &QTimer::timeout, this, [this] { setStale(true); });
}

void ReadoutPanel::follow(const Dmm* meter)
{
    connect(meter, &Dmm::opened, this, &ReadoutPanel::startWatching);
    connect(meter, &Dmm::closed, this, &ReadoutPanel::stopWatching);
}

// A countdown already running from a reading keeps its deadline, so a repeated open does not
// postpone it.
void ReadoutPanel::startWatching()
{
    if (!staleTimer.isActive())
        staleTimer.start();
}

// Stopping leaves stale as it was: a panel already grey stays grey.
void ReadoutPanel::stopWatching()
{
    staleTimer.stop();
}

QString ReadoutPanel::staleText(const QDateTime& lastReading)
{
    if (!lastReading.isValid())
        return tr("No reading from the meter");
    // The time shows as hours, minutes and seconds, such as 14:03:07.
    return tr("No reading from the meter since %1")
        .arg(lastReading.toString(QStringLiteral("hh:mm:ss")));
}

void ReadoutPanel::readingArrived(const DmmData& data)
{
    // A record without a valid time is stamped with the time it was shown.
    lastReading = data.time().isValid() ? data.time() : QDateTime::currentDateTime();
    // Restarting on every reading means the panel turns stale only after a full interval of
    // silence, 2000 ms by default.
    staleTimer.start();
    setStale(false);
}

// Disabled labels draw in the style's grey: the values stay readable, plainly not live.
void ReadoutPanel::setStale(bool value)
{
    // The early return means staleChanged is emitted only on a change, not on every reading.
    if (stale == value)
        return;
    stale = value;
    // Disabling the frame disables every child label with it.
    setEnabled(!stale);
    emit staleChanged(stale, lastReading);
}

void ReadoutPanel::createLabels()
{
    // The value changes with every reading. It sits in a cell of its own that the grid sizes,
    // and that has no layout: a new text repaints the field alone, and never lays the panel
    // and the whole window out again.
    valueCell = new QWidget(this);
    // The filter keeps valueLabel filling this cell, which has no layout of its own.
    valueCell->installEventFilter(this);
    valueLabel = plainLabel(QStringLiteral("0000"), valueCell);
    valueLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont big = valueLabel->font();
    big.setPixelSize(50);
    valueLabel->setFont(big);
    // The cell never narrows below the width of "-88.888" in the 50-pixel font, so the longest
    // value text still fits.
    valueCell->setMinimumSize(QFontMetrics(big).horizontalAdvance(QStringLiteral("-88.888")),
                              valueLabel->sizeHint().height());
    // White and opaque, so that the panel and the window beneath are not repainted with it. A
    // style sheet would paint the same white but turns the filling off.
    QPalette white = valueLabel->palette();
    white.setColor(QPalette::Window, Qt::white);
    valueLabel->setPalette(white);
    valueLabel->setAutoFillBackground(true);

    functionLabel = plainLabel(QString(), this);
    functionLabel->setMinimumWidth(26);
    unitLabel = plainLabel(QString(), this);
    unitLabel->setMinimumWidth(26);
    unitLabel->setAlignment(Qt::AlignRight);

    hvLabel = plainLabel(QStringLiteral("HV"), this);
    // setPixmap replaces the label's text, so the HV label shows the icon.
    hvLabel->setPixmap(QPixmap(QStringLiteral(":/image/hv.ico")));
    holdLabel = plainLabel(QStringLiteral("HOLD"), this);
    relLabel = plainLabel(QStringLiteral("REL"), this);
    autoRangeLabel = plainLabel(QStringLiteral("AUTO RANGE"), this);
    minLabel = plainLabel(QStringLiteral("MIN"), this);
    maxLabel = plainLabel(QStringLiteral("MAX"), this);
    shortTestLabel = plainLabel(QString(), this);
    shortTestLabel->setAlignment(Qt::AlignRight);
    diodeLabel = plainLabel(QString(), this);
    diodeLabel->setAlignment(Qt::AlignRight);
    // Each label gets an object name equal to its member's name.
    const QList<QPair<QLabel*, const char*>> names = {{valueLabel, "valueLabel"},
                                                      {functionLabel, "functionLabel"},
                                                      {unitLabel, "unitLabel"},
                                                      {hvLabel, "hvLabel"},
                                                      {holdLabel, "holdLabel"},
                                                      {relLabel, "relLabel"},
                                                      {autoRangeLabel, "autoRangeLabel"},
                                                      {minLabel, "minLabel"},
                                                      {maxLabel, "maxLabel"},
                                                      {shortTestLabel, "shortTestLabel"},
                                                      {diodeLabel, "diodeLabel"}};
    for (const auto& [label, name] : names)
        label->setObjectName(QLatin1String(name));
    // The annunciators and icons stay hidden until showIndicators reports them.
    for (QLabel* hidden : {hvLabel, holdLabel, relLabel, autoRangeLabel, minLabel, maxLabel,
                           shortTestLabel, diodeLabel})
        hidden->setVisible(false);

    // These start as one space, the same text showReading and showTestConditions set when a field
    // has nothing to show.
    circuitLabel = plainLabel(QStringLiteral(" "), this);
    freqLabel = plainLabel(QStringLiteral(" "), this);
    lcLabel = plainLabel(QStringLiteral(" "), this);
    paramLabel = plainLabel(QStringLiteral(" "), this);
}

void ReadoutPanel::createLayout()
{
    // The stretches on both sides centre the annunciator row, with 30 pixels between its labels.
    auto* annunciators = new QHBoxLayout;
    annunciators->setSpacing(30);
    annunciators->addStretch();
    for (QLabel* label : {autoRangeLabel, holdLabel, relLabel, minLabel, maxLabel, circuitLabel})
        annunciators->addWidget(label);
    annunciators->addWidget(new QLabel(this));
    annunciators->addStretch();

    auto* icons = new QVBoxLayout;
    icons->addWidget(shortTestLabel);
    icons->addWidget(diodeLabel);

    // The unit sits in a tight row, with the test frequency directly beneath it.
    auto* unitRow = new QHBoxLayout;
    unitRow->setSpacing(1);
    unitRow->setContentsMargins(1, 1, 1, 1);
    unitRow->addWidget(unitLabel);
    auto* unitColumn = new QVBoxLayout;
    unitColumn->setSpacing(1);
    unitColumn->setContentsMargins(1, 1, 1, 1);
    unitColumn->addLayout(unitRow);
    unitColumn->addWidget(freqLabel);

    // Row 0 holds the L/C letter, the annunciators and the icons; row 1 holds the parameter letter
    // and the HV mark (which share a cell), the value and the unit column; row 2 holds the
    // function.
    auto* grid = new QGridLayout(this);
    grid->addWidget(lcLabel, 0, 0, Qt::AlignLeft);
    grid->addLayout(annunciators, 0, 1, Qt::AlignLeft);
    grid->addLayout(icons, 0, 2);
    grid->addWidget(paramLabel, 1, 0);
    grid->addWidget(hvLabel, 1, 0);
    grid->addWidget(valueCell, 1, 1);
    grid->addLayout(unitColumn, 1, 2);
    grid->addWidget(functionLabel, 2, 0);
    grid->setColumnStretch(1, 1); // the value takes the room its text no longer asks for
}

bool ReadoutPanel::eventFilter(QObject* watched, QEvent* event)
{
    // A fixed size: a new text then asks its cell for no layout pass at all.
    if (watched == valueCell && event->type() == QEvent::Resize) {
        // The label is pinned to the cell's origin and given exactly the cell's size, so it fills
        // the field after every resize.
        valueLabel->move(0, 0);
        valueLabel->setFixedSize(valueCell->size());
    }
    return QFrame::eventFilter(watched, event);
}

void ReadoutPanel::showIndicators(const DmmData& data)
{
    // Every record restarts the watchdog, held readings included.
    readingArrived(data);
    holdLabel->setVisible(data.isHold());
    // AUTO RANGE shows whenever the range is not manual.
    autoRangeLabel->setVisible(!data.isManualRange());
    hvLabel->setVisible(data.isHV());
    relLabel->setVisible(data.isRel());
    minLabel->setVisible(data.isMin());
    maxLabel->setVisible(data.isMax());

    const uint8_t code = codeOf(data);
    const bool diodeState = code == Diode || code == Scr;
    // Setting even the same pixmap relays the label out: only a new icon is set.
    const QPixmap icon = diodeState ? diodeIcon(data) : QPixmap();
    const QPixmap shownIcon = diodeLabel->pixmap(Qt::ReturnByValue);
    // Two records with the same flags return the same element of diodeIcons, so the cache keys
    // match and nothing is set. The isNull test also catches leaving the diode state, when the new
    // icon is null.
    if (icon.cacheKey() != shownIcon.cacheKey() || icon.isNull() != shownIcon.isNull())
        diodeLabel->setPixmap(icon);
    diodeLabel->setVisible(diodeState);
    // The short-test pixmap is set once, on the first short-test record; after that the label is
    // only shown or hidden.
    if (code == ShortTest && shortTestLabel->pixmap(Qt::ReturnByValue).isNull())
        shortTestLabel->setPixmap(shortTestIcon);
    shortTestLabel->setVisible(code == ShortTest);
}

QPixmap ReadoutPanel::diodeIcon(const DmmData& data) const
{
    // Both flags must be tested first: either single-flag test would otherwise take that case.
    // Both flags give dio3, flag2 alone dio2, flag1 alone dio1, neither dio4.
    if (data.diodeFlag2() && data.diodeFlag1())
        return diodeIcons[2];
    if (data.diodeFlag2())
        return diodeIcons[1];
    if (data.diodeFlag1())
        return diodeIcons[0];
    return diodeIcons[3];
}

void ReadoutPanel::showReading(const DmmData& data)
{
    const RangeItem* item = data.item();
    const uint8_t code = codeOf(data);
    valueLabel->setText(data.valueText());
    // A record without a range item clears the function and unit.
    functionLabel->setText(item ? item->function : QString());
    unitLabel->setText(item ? item->unit : QString());

    QString letter = QStringLiteral(" ");
    // L covers codes 11 to 13 and C covers 14 to 16; any other code gives a space.
    if (code >= InductorFirst && code <= InductorLast)
        letter = QStringLiteral("L");
    else if (code >= CapFirst && code <= CapLast)
        letter = QStringLiteral("C");
    lcLabel->setText(letter);

    QString param = QStringLiteral(" ");
    // 12 and 15 are the second codes of the inductor and capacitor runs, 13 and 16 the last; 11
    // and 14 leave a space. Code 16, for example, shows C and R.
    if (code == 12)
        param = QStringLiteral("Q");
    else if (code == 15)
        param = QStringLiteral("D");
    else if (code == 13 || code == 16)
        param = QStringLiteral("R");
    paramLabel->setText(param);
}

void ReadoutPanel::showTestConditions(const DmmData& data)
{
    // Outside the LCR codes both fields are blanked to a space, so an old frequency does not
    // linger after a function change.
    if (isLcr(codeOf(data))) {
        freqLabel->setText(frequencyText(data.testFrequency()));
        // A set SEL flag shows SEL; otherwise PAL is shown.
        circuitLabel->setText(data.isSel() ? QStringLiteral("SEL") : QStringLiteral("PAL"));
    } else {
        freqLabel->setText(QStringLiteral(" "));
        circuitLabel->setText(QStringLiteral(" "));
    }
}

QString ReadoutPanel::frequencyText(int testFrequency)
{
    // Only 0, 1 and 2 have a text; any other value, such as 3 or -1, gives a blank space.
    switch (testFrequency) {
    case 0:
        return QStringLiteral("100 Hz");
    case 1:
        return QStringLiteral("1 kHz");
    case 2:
        return QStringLiteral("10 kHz");
    default:
        return QStringLiteral(" ");
    }
}
