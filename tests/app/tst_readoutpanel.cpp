// SPDX-License-Identifier: MIT
#include "readoutpanel.h"

#include "dmmdata.h"
#include "eventcounter.h"
#include "rangeitem.h"
#include "testsupport.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Status word bits as the driver decodes them.
constexpr uint32_t Diode1 = 1u << 0, Diode2 = 1u << 1, Sel = 1u << 6, Min = 1u << 8, Max = 1u << 9,
                   Rel = 1u << 12, Manual = 1u << 13, Hold = 1u << 16, Hv = 1u << 17;

// Places the frequency selector in the status word from bit 4 upward, below Sel at bit 6.
// functionRows passes 0 to 3, so for f = 3 the result is 0x30 (bits 4 and 5), and it never reaches
// Sel.
uint32_t frequencyBits(int f)
{
    return uint32_t(f) << 4;
}

// Bundles a RangeItem with a DmmData that is given the item's address, so a test can build one
// meter reading in a single line. Keep the Reading alive for as long as the panel reads its data.
struct Reading
{
    // The code set here, not the function name, decides which rows and icons the panel shows, as
    // functionRows checks code by code.
    RangeItem item;
    // Starts from an empty byte array; the constructor body then sets the status, item and value
    // text directly.
    DmmData data{QByteArray()};
    Reading(uint8_t code, const QString& function, const QString& unit, uint32_t status,
            const QString& text = QStringLiteral("1.234"))
        : item{code, '0', function, unit, 6}
    {
        data.setStatus(status);
        data.setItem(&item);
        data.setValueText(text);
    }
};

// Checks the label's own hidden flag, so it works on a panel that was never shown. isVisible would
// be false for every label of an unshown panel.
bool shown(const QLabel* label)
{
    return !label->isHidden();
}

// Converting both sides to ARGB32 lets QCOMPARE match images whatever format each pixmap was
// stored in.
QImage imageOf(const QPixmap& pixmap)
{
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// The darkest grey level drawn: the digits' ink on the white value field.
int darkestInk(QWidget* widget)
{
    // grab renders the widget even if it is not on screen.
    const QImage image = imageOf(widget->grab());
    // Starts at white, 255, so any drawn pixel lowers it. A grab that is all white returns 255.
    int darkest = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            darkest = qMin(darkest, qGray(image.pixel(x, y)));
    return darkest;
}

} // namespace

// Each slot builds its own ReadoutPanel and feeds it hand-made Readings through showIndicators,
// showReading and showTestConditions, then checks the labels, icons, repaint counts and the stale
// signal.
class TestReadoutPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }
    void startsBlank();
    void functionRows_data();
    void functionRows();
    void annunciators_data();
    void annunciators();
    void diodeStates_data();
    void diodeStates();
    void leavingIconFunctionsHidesIcons();
    void meterTextIsPlain();
    void silenceGreysTheReadoutUntilTheNextReading();
    void aReadingRepaintsOnlyWhatChanged();
    void watchingStartsWithTheLinkAndRestsWhenItCloses();
};

// Before any reading arrives, the value shows "0000" at 50 px in a 150 px tall panel, and every
// annunciator and icon label is hidden.
void TestReadoutPanel::startsBlank()
{
    ReadoutPanel panel;
    QCOMPARE(panel.valueLabel->text(), QString("0000"));
    QCOMPARE(panel.valueLabel->font().pixelSize(), 50);
    QCOMPARE(panel.height(), 150);
    for (QLabel* l : {panel.hvLabel, panel.holdLabel, panel.relLabel, panel.autoRangeLabel,
                      panel.minLabel, panel.maxLabel, panel.shortTestLabel, panel.diodeLabel})
        QVERIFY(!shown(l));
    // The text rows hold a single space, not an empty string.
    for (QLabel* l : {panel.lcLabel, panel.paramLabel, panel.freqLabel, panel.circuitLabel})
        QCOMPARE(l->text(), QString(" "));
    QVERIFY(!panel.hvLabel->pixmap(Qt::ReturnByValue).isNull());
}

// Every function the readout treats specially, and one it does not.
void TestReadoutPanel::functionRows_data()
{
    // The columns hold the function code and name, the expected LC and parameter text, whether the
    // frequency and circuit rows apply, and which icon should show.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("lc");
    QTest::addColumn<QString>("param");
    QTest::addColumn<bool>("lcr");
    QTest::addColumn<bool>("shortTest");
    QTest::addColumn<bool>("diode");

    QTest::newRow("DC") << 1 << "DC"
                        << " "
                        << " " << false << false << false;
    QTest::newRow("Short-Test") << 9 << "Short-Test"
                                << " "
                                << " " << false << true << false;
    QTest::newRow("Diode") << 10 << "Diode"
                           << " "
                           << " " << false << false << true;
    QTest::newRow("Inductor") << 11 << "Inductor"
                              << "L"
                              << " " << true << false << false;
    QTest::newRow("Inductor-Q") << 12 << "Inductor-Q"
                                << "L"
                                << "Q" << true << false << false;
    QTest::newRow("Inductor-R") << 13 << "Inductor-R"
                                << "L"
                                << "R" << true << false << false;
    QTest::newRow("Cap") << 14 << "Cap"
                         << "C"
                         << " " << true << false << false;
    QTest::newRow("Cap-D") << 15 << "Cap-D"
                           << "C"
                           << "D" << true << false << false;
    QTest::newRow("Cap-R") << 16 << "Cap-R"
                           << "C"
                           << "R" << true << false << false;
    // The row is named Temp, but the function text is "Temp C"; the function label must echo it
    // verbatim.
    QTest::newRow("Temp") << 17 << "Temp C"
                          << " "
                          << " " << false << false << false;
    // SCR shows the diode icon, just as code 10 does.
    QTest::newRow("SCR") << 18 << "SCR"
                         << " "
                         << " " << false << false << true;
}

void TestReadoutPanel::functionRows()
{
    QFETCH(int, code);
    QFETCH(QString, function);
    QFETCH(QString, lc);
    QFETCH(QString, param);
    QFETCH(bool, lcr);
    QFETCH(bool, shortTest);
    QFETCH(bool, diode);

    // Every frequency selector from 0 to 3 and both Sel states run for every function, so non-LCR
    // rows must ignore these bits. For an LCR row with f = 3, the frequency label is a space.
    for (int f = 0; f < 4; ++f) {
        for (bool sel : {false, true}) {
            ReadoutPanel panel;
            // The unit "kΩ" and the value "-12.34" check that the panel passes the sign and
            // non-ASCII text through unchanged.
            Reading r(uint8_t(code), function, QStringLiteral("kΩ"),
                      frequencyBits(f) | (sel ? Sel : 0), QStringLiteral("-12.34"));
            panel.showIndicators(r.data);
            panel.showReading(r.data);
            panel.showTestConditions(r.data);
            QCOMPARE(panel.valueLabel->text(), QString("-12.34"));
            QCOMPARE(panel.functionLabel->text(), function);
            QCOMPARE(panel.unitLabel->text(), QString("kΩ"));
            QCOMPARE(panel.lcLabel->text(), lc);
            QCOMPARE(panel.paramLabel->text(), param);
            // f indexes this list: 0 gives "100 Hz", 1 gives "1 kHz", 2 gives "10 kHz" and 3 gives
            // a space.
            const QString freq = lcr ? QStringList{"100 Hz", "1 kHz", "10 kHz", " "}.at(f) : " ";
            QCOMPARE(panel.freqLabel->text(), freq);
            // Sel chooses SEL over PAL, and only LCR functions show either.
            QCOMPARE(panel.circuitLabel->text(),
                     lcr ? (sel ? QString("SEL") : QString("PAL")) : QString(" "));
            QCOMPARE(shown(panel.shortTestLabel), shortTest);
            QCOMPARE(shown(panel.diodeLabel), diode);
            // The short-test icon must actually carry a pixmap, not just be visible.
            if (shortTest)
                QVERIFY(!panel.shortTestLabel->pixmap(Qt::ReturnByValue).isNull());
        }
    }
}

void TestReadoutPanel::annunciators_data()
{
    QTest::addColumn<uint>("status");
    QTest::addColumn<QString>("visible"); // letters: A auto, H hold, V hv, R rel, N min, X max
    // Without the Manual bit, the auto-range annunciator shows, so every row lacking Manual
    // expects 'A'.
    QTest::newRow("none, auto range") << 0u << "A";
    QTest::newRow("manual range") << Manual << "";
    // Manual is added here so that only the hold annunciator remains expected.
    QTest::newRow("hold") << (Hold | Manual) << "H";
    QTest::newRow("hv") << (Hv | Manual) << "V";
    QTest::newRow("rel and max") << (Rel | Max) << "ARX";
    QTest::newRow("min") << Min << "AN";
    // Manual is absent, so all six annunciators show.
    QTest::newRow("all") << (Hold | Hv | Rel | Min | Max) << "AHVRNX";
}

void TestReadoutPanel::annunciators()
{
    QFETCH(uint, status);
    QFETCH(QString, visible);
    ReadoutPanel panel;
    Reading r(1, "DC", " V", status);
    panel.showIndicators(r.data);
    QCOMPARE(shown(panel.autoRangeLabel), visible.contains('A'));
    QCOMPARE(shown(panel.holdLabel), visible.contains('H'));
    QCOMPARE(shown(panel.hvLabel), visible.contains('V'));
    QCOMPARE(shown(panel.relLabel), visible.contains('R'));
    QCOMPARE(shown(panel.minLabel), visible.contains('N'));
    QCOMPARE(shown(panel.maxLabel), visible.contains('X'));
}

void TestReadoutPanel::diodeStates_data()
{
    QTest::addColumn<uint>("flags");
    QTest::addColumn<QString>("icon");
    QTest::newRow("both") << (Diode1 | Diode2) << ":/image/dio3.ico";
    QTest::newRow("flag 2") << Diode2 << ":/image/dio2.ico";
    QTest::newRow("flag 1") << Diode1 << ":/image/dio1.ico";
    QTest::newRow("neither") << 0u << ":/image/dio4.ico";
}

void TestReadoutPanel::diodeStates()
{
    QFETCH(uint, flags);
    QFETCH(QString, icon);
    // The expected image is the resource scaled into 48x24, keeping aspect ratio and using fast
    // transformation. The comparison is pixel-exact, so the panel must scale the same way.
    const QImage expected =
        imageOf(QPixmap(icon).scaled(48, 24, Qt::KeepAspectRatio, Qt::FastTransformation));
    // Two null images would compare equal, so a missing resource must fail here instead.
    QVERIFY(!expected.isNull());
    // Codes 10 and 18 both use the diode icon, so each flag combination is checked for both codes.
    for (uint8_t code : {uint8_t(10), uint8_t(18)}) {
        ReadoutPanel panel;
        Reading r(code, "Diode", " V", flags);
        panel.showIndicators(r.data);
        QCOMPARE(imageOf(panel.diodeLabel->pixmap(Qt::ReturnByValue)), expected);
    }
}

// Switching from Diode to Short-Test hides the diode icon. Switching on to DC hides the short-test
// icon and clears the diode pixmap.
void TestReadoutPanel::leavingIconFunctionsHidesIcons()
{
    ReadoutPanel panel;
    Reading diode(10, "Diode", " V", Diode1);
    Reading shortTest(9, "Short-Test", "Ω", 0);
    Reading dc(1, "DC", " V", 0);
    panel.showIndicators(diode.data);
    QVERIFY(shown(panel.diodeLabel));
    panel.showIndicators(shortTest.data);
    QVERIFY(!shown(panel.diodeLabel));
    QVERIFY(shown(panel.shortTestLabel));
    panel.showIndicators(dc.data);
    QVERIFY(!shown(panel.shortTestLabel));
    // The diode pixmap is emptied, not only hidden.
    QVERIFY(panel.diodeLabel->pixmap(Qt::ReturnByValue).isNull());
}

// The value text comes from the meter, so PlainText format keeps QLabel from rendering "<b>1" as a
// bold 1.
void TestReadoutPanel::meterTextIsPlain()
{
    ReadoutPanel panel;
    Reading r(1, "DC", " V", 0, QStringLiteral("<b>1"));
    panel.showReading(r.data);
    QCOMPARE(panel.valueLabel->textFormat(), Qt::PlainText);
    QCOMPARE(panel.valueLabel->text(), QString("<b>1"));
}

// A new value repaints the value field alone and lays nothing out: the panel and the window
// around it stay as they are; an icon that stays the same is not redrawn.
void TestReadoutPanel::aReadingRepaintsOnlyWhatChanged()
{
    // The panel sits in the layout of a shown window, so real paint and layout events occur and
    // can be counted.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* panel = new ReadoutPanel;
    layout->addWidget(panel);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Reading first(10, "Diode", " V", Diode1, "0.512");
    panel->showIndicators(first.data);
    panel->showReading(first.data);
    panel->showTestConditions(first.data);
    // Lets the first reading's paints and layouts finish before counting starts.
    QCoreApplication::processEvents();

    EventCounter counter;
    // Paint and layout events are counted per widget, for every child and for the window itself.
    for (QWidget* widget : window.findChildren<QWidget*>())
        counter.watch(widget);
    counter.watch(&window);
    // Only the value text changes, from "0.512" to the longer "-10.513". Even this longer text
    // must not cause a relayout.
    Reading next(10, "Diode", " V", Diode1, "-10.513");
    panel->showIndicators(next.data);
    panel->showReading(next.data);
    panel->showTestConditions(next.data);
    // Waits until the value label has painted. processEvents then delivers anything still queued
    // before the other counts are checked for zero.
    QTRY_VERIFY(counter.paints.value(panel->valueLabel) > 0);
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints.value(panel->diodeLabel), 0);
    QCOMPARE(counter.paints.value(panel->unitLabel), 0);
    QCOMPARE(counter.paints.value(panel), 0);
    QCOMPARE(counter.paints.value(&window), 0);
    QCOMPARE(counter.layouts.value(panel), 0);
    QCOMPARE(counter.layouts.value(&window), 0);
}

void TestReadoutPanel::silenceGreysTheReadoutUntilTheNextReading()
{
    ReadoutPanel panel;
    // The default silence limit is 2000 ms. Setting it to 50 ms keeps the test quick.
    QCOMPARE(panel.staleAfter(), ReadoutPanel::DefaultStaleAfterMs);
    QCOMPARE(ReadoutPanel::DefaultStaleAfterMs, 2000);
    panel.setStaleAfter(50);
    // Gives the value field a real size for darkestInk to sample.
    panel.resize(500, 150);
    QSignalSpy spy(&panel, &ReadoutPanel::staleChanged);
    const QDateTime first(QDate(2026, 3, 4), QTime(14, 5, 9));
    Reading reading(1, "DC", " V", 0, "1.234");
    reading.data.setTime(first);
    panel.showIndicators(reading.data);
    panel.showReading(reading.data);
    QVERIFY(!panel.isStale());
    // Live digits must be dark, below grey level 100.
    const int liveInk = darkestInk(panel.valueLabel);
    QVERIFY(liveInk < 100);

    // No further reading arrives, so staleChanged fires once, with true and the time of the last
    // reading.
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
    QCOMPARE(spy.at(0).at(1).toDateTime(), first);
    QVERIFY(panel.isStale());
    QCOMPARE(panel.valueLabel->text(), QString("1.234")); // the last value stays, greyed
    // Greyed ink must be more than 40 levels lighter. For example, live ink of 30 requires stale
    // ink above 70.
    QVERIFY(darkestInk(panel.valueLabel) > liveInk + 40);
    QCOMPARE(ReadoutPanel::staleText(panel.lastReadingTime()),
             QString("No reading from the meter since 14:05:09"));

    // A held reading is a reading too: the meter is alive.
    const QDateTime second = first.addSecs(5);
    Reading held(1, "DC", " V", Hold, "9.999");
    held.data.setTime(second);
    // Only showIndicators is called, and that alone clears the stale state. The false emission
    // happens synchronously, since the count is 2 without any wait, and it carries the new
    // reading's time.
    panel.showIndicators(held.data);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toBool(), false);
    QCOMPARE(spy.at(1).at(1).toDateTime(), second);
    QVERIFY(!panel.isStale());
    // The ink returns exactly to its live level.
    QCOMPARE(darkestInk(panel.valueLabel), liveInk);

    // The timer restarts after the held reading, so silence makes the panel stale again.
    QVERIFY(spy.wait(5000)); // and silent again
    QCOMPARE(spy.count(), 3);
    QCOMPARE(spy.at(2).at(0).toBool(), true);
}

void TestReadoutPanel::watchingStartsWithTheLinkAndRestsWhenItCloses()
{
    ReadoutPanel panel;
    panel.setStaleAfter(50);
    QSignalSpy spy(&panel, &ReadoutPanel::staleChanged);
    // startWatching arms the timer before any reading arrives, so a meter that never sends still
    // goes stale. The emitted time is then invalid, and staleText omits the time.
    panel.startWatching(); // a meter that never sends
    QVERIFY(spy.wait(5000));
    QVERIFY(!spy.at(0).at(1).toDateTime().isValid());
    QCOMPARE(ReadoutPanel::staleText(QDateTime()), QString("No reading from the meter"));

    Reading reading(1, "DC", " V", 0);
    panel.showIndicators(reading.data);
    // The reading clears the stale state, which gives the second emission.
    QCOMPARE(spy.count(), 2);
    panel.stopWatching();
    // After stopWatching, no signal arrives within 300 ms, six times the 50 ms limit, and the
    // panel stays live.
    QVERIFY(!spy.wait(300)); // six intervals
    QVERIFY(!panel.isStale());
}

// QTEST_MAIN supplies main and runs the private slots. The moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestReadoutPanel)
#include "tst_readoutpanel.moc"
