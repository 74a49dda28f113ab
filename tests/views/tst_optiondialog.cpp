// SPDX-License-Identifier: MIT
#include "limitspinbox.h"
#include "optiondialog.h"
#include "testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <limits>

namespace {
// Closes every message box that turns up while armed, remembering what each one looked like.
class BoxCloser : public QObject
{
    Q_OBJECT
public:
    BoxCloser() { poll(); }

    // Number of boxes closed since construction; tests compare it with the warnings they expect,
    // so a repeated warning shows up as a higher count.
    int count = 0;
    // Title, text, buttons, icon and parent are overwritten by each box, so after several boxes
    // they describe only the last one.
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;

private:
    void poll()
    {
        // Polls every 10 ms through the event loop, so a box is only caught while the test spins
        // events, for example inside the box's own modal loop or a QTRY_ macro. The call re-arms
        // itself on every tick, and the timers stop once the object is destroyed, because `this`
        // is their context.
        QTimer::singleShot(10, this, [this] {
            // qobject_cast yields null for no modal widget or for a modal widget that is not a
            // message box, so other dialogs are left open.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                close(box);
            poll();
        });
    }

    void close(QMessageBox* box)
    {
        ++count;
        title = box->windowTitle();
        text = box->text();
        buttons = box->standardButtons();
        icon = box->icon();
        parent = box->parentWidget();
        // Clicking a real button, preferring Ok and otherwise the first one, ends the box as a
        // user would, so the code that opened it carries on.
        QTest::mouseClick(box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)
                                                       : box->buttons().first(),
                          Qt::LeftButton);
    }
};

using Limit = std::optional<double>;

// Ways of ending a rate edit in rateCorrection; finishEdit turns each one into its keys or click.
enum Finish
{
    Tab,
    Return,
    ReturnThenTab,
    ReturnTwice,
    ClickPoints,
    TabThenBackTab
};
} // namespace

// Registers the enum with the meta-type system, so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Finish)
Q_DECLARE_METATYPE(std::optional<double>)

class TstOptionDialog : public QObject
{
    Q_OBJECT
private slots:
    // initTestCase runs once before the first test function, so what it sets up holds for every
    // test below.
    void initTestCase() { testsupport::failOnQtWarnings(); }

    void widgetsAndLayout()
    {
        OptionDialog dialog(nullptr);
        QCOMPARE(dialog.metaObject()->className(), "OptionDialog");
        QVERIFY(dialog.windowTitle().isEmpty());
        QCOMPARE(dialog.pointsSpin->minimum(), 1);
        QCOMPARE(dialog.pointsSpin->maximum(), std::numeric_limits<int>::max());
        QVERIFY(dialog.pointsSpin->suffix().isEmpty());
        // The rate box itself accepts down to 0, so values under 500 can be typed; the 500 ms
        // floor comes from the dialog's warning and correction, as rateCorrection shows.
        QCOMPARE(dialog.rateSpin->minimum(), 0);
        QCOMPARE(dialog.rateSpin->maximum(), std::numeric_limits<int>::max());
        QCOMPARE(dialog.rateSpin->suffix(), QStringLiteral("ms"));
        QCOMPARE(dialog.rateSpin->singleStep(), 1);
        QVERIFY(dialog.skipCheck->text().isEmpty());
        QCOMPARE(dialog.okButton->text(), QStringLiteral("Ok"));
        QCOMPARE(dialog.cancelButton->text(), QStringLiteral("Cancel"));

        // Takes the first form layout found among the dialog's children; the checks that follow
        // expect it to hold exactly the three sampling rows.
        auto* form = dialog.findChild<QFormLayout*>();
        QVERIFY(form);
        QCOMPARE(form->rowCount(), 3);
        const QWidget* fields[] = {dialog.pointsSpin, dialog.rateSpin, dialog.skipCheck};
        const char* labels[] = {"Sample points", "Sample rate", "Skip repeat reading"};
        // Each row must pair the named widget with a QLabel of the listed text, in this order, so
        // the rows cannot be reordered silently.
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(form->itemAt(row, QFormLayout::FieldRole)->widget(), fields[row]);
            auto* label =
                qobject_cast<QLabel*>(form->itemAt(row, QFormLayout::LabelRole)->widget());
            QVERIFY(label);
            QCOMPARE(label->text(), QString::fromLatin1(labels[row]));
        }
    }

    void rateShowsSuffix()
    {
        OptionDialog dialog(nullptr);
        dialog.rateSpin->setValue(1000);
        // The suffix follows the number with no space: 1000 reads "1000ms".
        QCOMPARE(dialog.rateSpin->text(), QStringLiteral("1000ms"));
    }

    void pointsRefuseZero()
    {
        OptionDialog dialog(nullptr);
        // A value under the minimum is clamped, so 0 becomes 1.
        dialog.pointsSpin->setValue(0);
        QCOMPARE(dialog.pointsSpin->value(), 1);
        // Shown and active first, because without an active window the focus and key events below
        // would not reach the spin box.
        showActive(dialog);
        dialog.pointsSpin->setValue(2000);
        dialog.pointsSpin->setFocus();
        dialog.pointsSpin->selectAll();
        // With the text selected, typing "0" replaces it; 0 is below the minimum of 1, so after
        // Tab the box still holds 2000.
        QTest::keyClicks(dialog.pointsSpin, QStringLiteral("0"));
        QTest::keyClick(dialog.pointsSpin, Qt::Key_Tab);
        QCOMPARE(dialog.pointsSpin->value(), 2000);
    }

    void rateCorrection_data()
    {
        // Columns: the typed text, how the edit ends, how many warning boxes appear, the rate left
        // afterwards and whether the dialog closes accepted. For example, "100" then Tab gives one
        // warning, 500 in the box and a dialog still open.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<Finish>("finish");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("returnCloses");
        QTest::newRow("100, Tab") << "100" << Tab << 1 << 500 << false;
        QTest::newRow("499, Tab") << "499" << Tab << 1 << 500 << false;
        QTest::newRow("0, Tab") << "0" << Tab << 1 << 500 << false;
        // 500 is the boundary: it passes with no warning, while 499 already warns.
        QTest::newRow("500, Tab") << "500" << Tab << 0 << 500 << false;
        QTest::newRow("1000, Tab") << "1000" << Tab << 0 << 1000 << false;
        QTest::newRow("100, Return") << "100" << Return << 1 << 500 << true;
        QTest::newRow("600, Return") << "600" << Return << 0 << 600 << true;
        QTest::newRow("100, Return, Tab") << "100" << ReturnThenTab << 1 << 500 << false;
        // The second Return finds 500 already in the box, so there is still only one warning.
        QTest::newRow("499, Return, Return") << "499" << ReturnTwice << 1 << 500 << false;
        // Clicking another spin box also ends the edit and triggers the correction.
        QTest::newRow("100, click other box") << "100" << ClickPoints << 1 << 500 << false;
        // Leaving the box again after it was corrected to 500 must not warn a second time.
        QTest::newRow("100, Tab, back, Tab") << "100" << TabThenBackTab << 1 << 500 << false;
        QTest::newRow("600, Return, Tab") << "600" << ReturnThenTab << 0 << 600 << false;
    }

    void rateCorrection()
    {
        QFETCH(QString, typed);
        QFETCH(Finish, finish);
        QFETCH(int, warnings);
        QFETCH(int, value);
        QFETCH(bool, returnCloses);
        OptionDialog dialog(nullptr);
        // Ok is the default button: Return in the rate box finishes the edit and then accepts.
        // Without a default button the dialog stays open and the focus can move on.
        const bool hasDefault = finish != ReturnThenTab && finish != ReturnTwice;
        dialog.okButton->setAutoDefault(hasDefault);
        dialog.cancelButton->setAutoDefault(hasDefault);
        // Starts at 1000, so a final 500 can only come from the correction, not from the starting
        // value.
        dialog.rateSpin->setValue(1000);
        showActive(dialog);
        // Armed after showing the dialog, so only boxes caused by the edit are counted.
        BoxCloser closer;
        typeRate(dialog, typed);
        finishEdit(dialog, finish);
        QCOMPARE(closer.count, warnings);
        QCOMPARE(dialog.rateSpin->value(), value);
        // The dialog is hidden only when Return reached the default Ok button and accepted.
        QCOMPARE(dialog.isVisible(), !returnCloses);
        if (returnCloses)
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The box's look is checked only when one appeared: no title, Ok only, a warning icon, and
        // the dialog as its parent.
        if (warnings > 0) {
            QVERIFY(closer.title.isEmpty());
            QCOMPARE(closer.text, QStringLiteral("The sample rate can not be less than 500ms."));
            QCOMPARE(closer.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            QCOMPARE(closer.icon, QMessageBox::Warning);
            QCOMPARE(closer.parent, &dialog);
        }
    }

    void okWithTooLowRateCorrectsFirst()
    {
        OptionDialog dialog(nullptr);
        dialog.rateSpin->setValue(1000);
        showActive(dialog);
        BoxCloser closer;
        typeRate(dialog, QStringLiteral("100"));
        // The click takes the focus from the rate box, so the correction and its warning come
        // before the dialog accepts.
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        // QTRY_ keeps events running until the warning has been closed and the dialog has hidden.
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(closer.count, 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.rateSpin->value(), 500);
    }

    // The rate the dialog opened with (0 on a first start) was never edited: Ok checks it too.
    void okChecksAnUneditedRate()
    {
        OptionDialog dialog(nullptr);
        // Set in code, so no edit ever ends inside the box; the warning must come from Ok itself.
        dialog.rateSpin->setValue(0);
        showActive(dialog);
        BoxCloser closer;
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(closer.count, 1);
        QCOMPARE(closer.text, QStringLiteral("The sample rate can not be less than 500ms."));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.rateSpin->value(), 500);
    }

    void closing_data()
    {
        // Only Ok accepts; Cancel, closing the window and Escape all reject.
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("result");
        QTest::newRow("Ok") << "ok" << int(QDialog::Accepted);
        QTest::newRow("Cancel") << "cancel" << int(QDialog::Rejected);
        QTest::newRow("window close") << "close" << int(QDialog::Rejected);
        QTest::newRow("Escape") << "escape" << int(QDialog::Rejected);
    }

    void closing()
    {
        QFETCH(QString, how);
        QFETCH(int, result);
        OptionDialog dialog(nullptr);
        // A valid rate, so Ok closes at once without a warning box.
        dialog.rateSpin->setValue(1000);
        showActive(dialog);
        // The spy proves finished is emitted exactly once, with the same code result() reports.
        QSignalSpy finished(&dialog, &QDialog::finished);
        if (how == QLatin1String("ok"))
            QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        else if (how == QLatin1String("cancel"))
            QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
        else if (how == QLatin1String("close"))
            QVERIFY(dialog.close());
        else
            QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), result);
        QCOMPARE(dialog.result(), result);
        QVERIFY(!dialog.isVisible());
    }

    // The option action's round trip: fill, exec(), read back only when accepted.
    void execShowsValuesAndReturnsResult_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("Ok") << true;
        QTest::newRow("Cancel") << false;
    }

    void execShowsValuesAndReturnsResult()
    {
        QFETCH(bool, ok);
        OptionDialog dialog(nullptr);
        dialog.pointsSpin->setValue(2000);
        dialog.rateSpin->setValue(1000);
        dialog.skipCheck->setChecked(true);
        bool shown = false;
        // A zero-delay timer fires only once exec()'s loop runs, that is, with the dialog already
        // shown; it checks the shown texts, then ends the dialog.
        QTimer::singleShot(0, &dialog, [&] {
            shown = dialog.isModal() && dialog.pointsSpin->text() == QLatin1String("2000") &&
                    dialog.rateSpin->text() == QLatin1String("1000ms") &&
                    dialog.skipCheck->isChecked();
            // Unchecking before closing shows that the dialog keeps its widgets' values after
            // Cancel; it is up to the caller to read them only on acceptance.
            dialog.skipCheck->setChecked(false);
            (ok ? dialog.okButton : dialog.cancelButton)->click();
        });
        // exec() blocks here until the timer's click ends it, returning the result code.
        const int result = dialog.exec();
        QVERIFY(shown);
        QCOMPARE(result, ok ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(dialog.pointsSpin->value(), 2000);
        QCOMPARE(dialog.rateSpin->value(), 1000);
        QVERIFY(!dialog.skipCheck->isChecked());
    }

    // The limits, the journal and the reconnect switch come after the sampling options.
    void limitAndSwitchWidgets()
    {
        OptionDialog dialog(nullptr);
        QCOMPARE(dialog.lowerLimitCheck->text(), QStringLiteral("Lower limit"));
        QCOMPARE(dialog.upperLimitCheck->text(), QStringLiteral("Upper limit"));
        QVERIFY(!dialog.lowerLimitCheck->isChecked() && !dialog.upperLimitCheck->isChecked());
        // Each limit spin box stays disabled until its own check box is ticked; with neither
        // ticked, limits() reports nothing set.
        QVERIFY(!dialog.lowerLimitSpin->isEnabled() && !dialog.upperLimitSpin->isEnabled());
        QVERIFY(!dialog.limits().isSet());
        QCOMPARE(dialog.journalCheck->text(),
                 QStringLiteral("Write a journal of every recorded reading"));
        QCOMPARE(dialog.reconnectCheck->text(), QStringLiteral("Reconnect when the meter returns"));
        QVERIFY(dialog.journalCheck->isChecked());
        QVERIFY(dialog.reconnectCheck->isChecked());

        // The dialog says how a reading of another range compares with a limit.
        bool explained = false;
        // `|=` collects over all labels, so any one label mentioning all three phrases is enough.
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            explained |= label->text().contains(QLatin1String("base unit")) &&
                         label->text().contains(QLatin1String("1.5 V")) &&
                         label->text().contains(QLatin1String("1600 mV"));
        QVERIFY(explained);

        // Ticking one check enables only its own spin box; unticking disables it again.
        dialog.upperLimitCheck->setChecked(true);
        QVERIFY(dialog.upperLimitSpin->isEnabled());
        QVERIFY(!dialog.lowerLimitSpin->isEnabled());
        dialog.upperLimitCheck->setChecked(false);
        QVERIFY(!dialog.upperLimitSpin->isEnabled());

        showActive(dialog);
        dialog.skipCheck->setFocus();
        // Focus arrives through events, so this waits instead of checking at once.
        QTRY_VERIFY(dialog.skipCheck->hasFocus());
        QTest::keyClick(dialog.skipCheck, Qt::Key_Tab);
        // Tab from the skip box lands on the lower limit check, so the limit widgets follow the
        // sampling options in tab order.
        QCOMPARE(dialog.focusWidget(), dialog.lowerLimitCheck);
    }

    void limitsRoundTrip_data()
    {
        QTest::addColumn<Limit>("lower");
        QTest::addColumn<Limit>("upper");
        // 0.0 is a set lower limit, distinct from none; the small and large values test that the
        // spin boxes keep every digit.
        QTest::newRow("none") << Limit() << Limit();
        QTest::newRow("lower only") << Limit(-1.5) << Limit();
        QTest::newRow("upper only") << Limit() << Limit(4.7e-6);
        QTest::newRow("both") << Limit(0.0) << Limit(6e7);
        QTest::newRow("picofarads") << Limit(1e-12) << Limit(2.5e-12);
    }

    void limitsRoundTrip()
    {
        QFETCH(Limit, lower);
        QFETCH(Limit, upper);
        OptionDialog dialog(nullptr);
        dialog.setLimits(LimitCheck(lower, upper));
        // setLimits ticks each check box, and enables its spin box, exactly when that limit has a
        // value.
        QCOMPARE(dialog.lowerLimitCheck->isChecked(), lower.has_value());
        QCOMPARE(dialog.upperLimitCheck->isChecked(), upper.has_value());
        QCOMPARE(dialog.lowerLimitSpin->isEnabled(), lower.has_value());
        QCOMPARE(dialog.upperLimitSpin->isEnabled(), upper.has_value());
        const LimitCheck read = dialog.limits();
        // std::optional compares exactly, so a value like 2.5e-12 must come back unrounded, and an
        // unset limit must come back as nullopt.
        QCOMPARE(read.lower(), lower);
        QCOMPARE(read.upper(), upper);
    }

    // What the user types into a limit box, finished with Tab.
    void limitTyping_data()
    {
        // Columns: the keystrokes, the value after Tab and the text then shown. SI letters scale
        // the number: "100n" is 100 × 1e-9, shown in its shortest form "1e-07".
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "1.5" << 1.5 << "1.5";
        QTest::newRow("negative") << "-0.25" << -0.25 << "-0.25";
        QTest::newRow("nano prefix") << "100n" << 100e-9 << "1e-07";
        QTest::newRow("micro prefix") << "4.7u" << 4.7e-6 << "4.7e-06";
        QTest::newRow("milli prefix") << "-3m" << -0.003 << "-0.003";
        QTest::newRow("kilo prefix") << "2.2k" << 2200.0 << "2200";
        QTest::newRow("mega prefix") << "60M" << 6e7 << "60000000";
        QTest::newRow("exponent") << "1e-12" << 1e-12 << "1e-12";
        // Letters are refused, so the selected "7" stays.
        QTest::newRow("letters refused") << "abc" << 7.0 << "7";
        QTest::newRow("unfinished falls back") << "-" << 7.0 << "7";
        // Keys are typed one at a time: "5e1" is 50, and the final "3" would leave the range, so
        // the box keeps 50.
        QTest::newRow("beyond range keeps the last good") << "5e13" << 50.0 << "50";
    }

    void limitTyping()
    {
        QFETCH(QString, typed);
        QFETCH(double, value);
        QFETCH(QString, shown);
        OptionDialog dialog(nullptr);
        // A lower limit of 7 ticks the check, enabling the box and giving the fallback value seen
        // in the data rows.
        dialog.setLimits(LimitCheck(7.0, std::nullopt));
        showActive(dialog);
        dialog.lowerLimitSpin->setFocus();
        QTRY_VERIFY(dialog.lowerLimitSpin->hasFocus());
        dialog.lowerLimitSpin->selectAll();
        QTest::keyClicks(dialog.lowerLimitSpin, typed);
        QTest::keyClick(dialog.lowerLimitSpin, Qt::Key_Tab);
        // A fuzzy compare, since a parsed value such as 100e-9 may differ in its last bits; on
        // failure the message prints what the box holds.
        QVERIFY2(qFuzzyCompare(dialog.lowerLimitSpin->value(), value),
                 qPrintable(QString::number(dialog.lowerLimitSpin->value())));
        QCOMPARE(dialog.lowerLimitSpin->text(), shown);
        // Dereferencing is sound here because the lower check stays ticked, so limits() has a
        // lower value.
        QVERIFY(qFuzzyCompare(*dialog.limits().lower(), value));
    }

    // Crossed limits would mark every reading: Ok says so and keeps the dialog open.
    void crossedLimitsKeepTheDialogOpen_data()
    {
        QTest::addColumn<Limit>("lower");
        QTest::addColumn<Limit>("upper");
        QTest::addColumn<bool>("accepted");
        // Equal limits are allowed; only a lower limit strictly above the upper one is refused,
        // and only when both are on.
        QTest::newRow("crossed") << Limit(2.0) << Limit(1.0) << false;
        QTest::newRow("equal") << Limit(1.0) << Limit(1.0) << true;
        QTest::newRow("in order") << Limit(-1.0) << Limit(1.0) << true;
        QTest::newRow("crossed but upper off") << Limit(2.0) << Limit() << true;
    }

    void crossedLimitsKeepTheDialogOpen()
    {
        QFETCH(Limit, lower);
        QFETCH(Limit, upper);
        QFETCH(bool, accepted);
        OptionDialog dialog(nullptr);
        // A valid rate, so the only box Ok can raise is the limits warning.
        dialog.rateSpin->setValue(1000);
        dialog.upperLimitSpin->setValue(1.0); // left in the box while its limit is off
        dialog.setLimits(LimitCheck(lower, upper));
        showActive(dialog);
        // Used to show that Ok with crossed limits never finishes the dialog.
        QSignalSpy finished(&dialog, &QDialog::finished);
        BoxCloser closer;
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        if (accepted) {
            QTRY_VERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(closer.count, 0);
            return;
        }
        // The box is caught by the closer's polling, so this waits until it has been counted.
        QTRY_COMPARE(closer.count, 1);
        QCOMPARE(closer.text, QStringLiteral("The lower limit can not be above the upper limit."));
        QVERIFY(closer.title.isEmpty());
        QCOMPARE(closer.parent, &dialog);
        QVERIFY(dialog.isVisible());
        QCOMPARE(finished.count(), 0);

        // Once put in order, Ok closes it; Cancel never asks.
        reactivate(dialog);
        // Upper 3 above lower 2 puts the limits in order.
        dialog.upperLimitSpin->setValue(3.0);
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The count is still 1: the second Ok raised no box.
        QCOMPARE(closer.count, 1);
    }

    void cancelWithCrossedLimitsAsksNothing()
    {
        OptionDialog dialog(nullptr);
        // Lower 5 above upper 1 is crossed, yet Cancel must reject without any box.
        dialog.setLimits(LimitCheck(5.0, 1.0));
        showActive(dialog);
        BoxCloser closer;
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
        QTRY_VERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(closer.count, 0);
    }

private:
    static void showActive(OptionDialog& dialog)
    {
        dialog.show();
        dialog.activateWindow();
        // Blocks until the window is really active, because focus and key tests depend on it.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }

    static void typeRate(OptionDialog& dialog, const QString& text)
    {
        dialog.rateSpin->setFocus();
        QTRY_VERIFY(dialog.rateSpin->hasFocus());
        // Selecting all makes the typed text replace the old value.
        dialog.rateSpin->selectAll();
        QTest::keyClicks(dialog.rateSpin, text);
        // The text reads back with the suffix and no warning yet, since the edit has not ended.
        QCOMPARE(dialog.rateSpin->text(), text + QStringLiteral("ms"));
    }

    // The offscreen platform does not hand activation back when the warning box closes, as a
    // window manager would; without it no widget of the dialog could take the focus.
    static void reactivate(OptionDialog& dialog)
    {
        // Nothing to do once the dialog has closed, as after an accepting Return, or when it is
        // still active.
        if (!dialog.isVisible() || QApplication::activeWindow() == &dialog)
            return;
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
    }

    // Reactivates after every key, because a key may have raised a warning box that took the
    // activation away.
    static void pressKey(OptionDialog& dialog, QWidget* target, int key,
                         Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(target, Qt::Key(key), modifiers);
        reactivate(dialog);
    }

    static void finishEdit(OptionDialog& dialog, Finish finish)
    {
        switch (finish) {
        case Tab:
            pressKey(dialog, dialog.rateSpin, Qt::Key_Tab);
            // Tab leaves the rate box for the skip box, the next widget in tab order.
            QCOMPARE(dialog.focusWidget(), dialog.skipCheck);
            break;
        case Return:
            pressKey(dialog, dialog.rateSpin, Qt::Key_Return);
            break;
        case ReturnThenTab:
            pressKey(dialog, dialog.rateSpin, Qt::Key_Return);
            // Without a default button the Return only ends the edit, and the focus returns to the
            // rate box.
            QTRY_VERIFY(dialog.rateSpin->hasFocus());
            pressKey(dialog, dialog.rateSpin, Qt::Key_Tab);
            QCOMPARE(dialog.focusWidget(), dialog.skipCheck);
            break;
        case ReturnTwice:
            pressKey(dialog, dialog.rateSpin, Qt::Key_Return);
            QTRY_VERIFY(dialog.rateSpin->hasFocus());
            pressKey(dialog, dialog.rateSpin, Qt::Key_Return);
            break;
        case ClickPoints:
            QTest::mouseClick(dialog.pointsSpin, Qt::LeftButton);
            reactivate(dialog);
            // The click moved the focus into the points box, which is what ended the rate edit.
            QCOMPARE(dialog.focusWidget(), dialog.pointsSpin);
            break;
        case TabThenBackTab:
            pressKey(dialog, dialog.rateSpin, Qt::Key_Tab);
            QTRY_VERIFY(dialog.skipCheck->hasFocus());
            // Backtab with Shift moves the focus back from the skip box to the rate box.
            pressKey(dialog, dialog.skipCheck, Qt::Key_Backtab, Qt::ShiftModifier);
            QTRY_VERIFY(dialog.rateSpin->hasFocus());
            pressKey(dialog, dialog.rateSpin, Qt::Key_Tab);
            QCOMPARE(dialog.focusWidget(), dialog.skipCheck);
            break;
        }
    }
};

// QTEST_MAIN creates the application and runs the private slots in declaration order, each _data
// function feeding its test's rows.
QTEST_MAIN(TstOptionDialog)
#include "tst_optiondialog.moc"
