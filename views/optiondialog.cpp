// SPDX-License-Identifier: MIT
#include "optiondialog.h"

#include "limitspinbox.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace {
constexpr int minimumRate = 500;
}

OptionDialog::OptionDialog(QWidget* parent) : QDialog(parent)
{
    createWidgets();
    createLayout();
    connect(rateSpin, SIGNAL(editingFinished()), this, SLOT(slotRateSpinEditingFinished()));
    connect(okButton, SIGNAL(clicked()), this, SLOT(slotBtnClicked()));
    connect(cancelButton, SIGNAL(clicked()), this, SLOT(slotBtnClicked()));
    connect(lowerLimitCheck, SIGNAL(toggled(bool)), lowerLimitSpin, SLOT(setEnabled(bool)));
    connect(upperLimitCheck, SIGNAL(toggled(bool)), upperLimitSpin, SLOT(setEnabled(bool)));
}

OptionDialog::~OptionDialog() = default;

void OptionDialog::createWidgets()
{
    pointsSpin = new QSpinBox(this);
    pointsSpin->setRange(1, std::numeric_limits<int>::max());
    // Below the minimum is allowed while typing; the correction runs when editing finishes.
    rateSpin = new QSpinBox(this);
    rateSpin->setRange(0, std::numeric_limits<int>::max());
    rateSpin->setSuffix(QStringLiteral("ms"));
    skipCheck = new QCheckBox(this);
    limitsBox = createLimitsBox();
    journalCheck = new QCheckBox(tr("Write a journal of every recorded reading"), this);
    journalCheck->setChecked(true);
    reconnectCheck = new QCheckBox(tr("Reconnect when the meter returns"), this);
    reconnectCheck->setChecked(true);
    brokerEdit = new QLineEdit(this);
    brokerEdit->setObjectName(QStringLiteral("brokerEdit"));
    brokerEdit->setPlaceholderText(tr("mqtt://host:1883 or mqtts://host:8883 (empty: none)"));
    okButton = new QPushButton(tr("Ok"), this);
    cancelButton = new QPushButton(tr("Cancel"), this);
}

void OptionDialog::createLayout()
{
    auto* form = new QFormLayout;
    form->addRow(tr("Sample points"), pointsSpin);
    form->addRow(tr("Sample rate"), rateSpin);
    form->addRow(tr("Skip repeat reading"), skipCheck);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto* main = new QVBoxLayout;
    main->addLayout(form);
    main->addWidget(limitsBox);
    main->addWidget(journalCheck);
    main->addWidget(reconnectCheck);
    auto* brokerRow = new QHBoxLayout; // not a form: the one above stays the only one
    auto* brokerLabel = new QLabel(tr("Publish to broker"), this);
    brokerLabel->setBuddy(brokerEdit);
    brokerRow->addWidget(brokerLabel);
    brokerRow->addWidget(brokerEdit, 1);
    main->addLayout(brokerRow);
    main->addLayout(buttons);
    setLayout(main);
}

// The limit widgets live in their own box, created here so that Tab reaches them after the
// sampling options. A grid, not a second form: the form above stays the dialog's only one.
QGroupBox* OptionDialog::createLimitsBox()
{
    auto* box = new QGroupBox(tr("Limits"), this);
    lowerLimitCheck = new QCheckBox(tr("Lower limit"), box);
    lowerLimitSpin = new LimitSpinBox(box);
    lowerLimitSpin->setEnabled(false);
    upperLimitCheck = new QCheckBox(tr("Upper limit"), box);
    upperLimitSpin = new LimitSpinBox(box);
    upperLimitSpin->setEnabled(false);
    // Lines of their own: a word-wrapped label in a dialog of free size gets cut off.
    auto* help = new QLabel(
        tr("Limits are in the base unit of the current function (V, A, \u03A9, H, F, Hz).\n"
           "A reading is compared by the value the table shows together with its unit:\n"
           "a limit of 1.5 V and a reading of 1600 mV compare as 1.6 V > 1.5 V.\n"
           "A reading equal to a limit is inside. A prefix may follow the number: 100n."),
        box);

    auto* grid = new QGridLayout(box);
    grid->addWidget(lowerLimitCheck, 0, 0);
    grid->addWidget(lowerLimitSpin, 0, 1);
    grid->addWidget(upperLimitCheck, 1, 0);
    grid->addWidget(upperLimitSpin, 1, 1);
    grid->addWidget(help, 2, 0, 1, 2);
    return box;
}

LimitCheck OptionDialog::limits() const
{
    const auto limit = [](const QCheckBox* check, const LimitSpinBox* spin) {
        return check->isChecked() ? std::optional<double>(spin->value()) : std::nullopt;
    };
    return LimitCheck(limit(lowerLimitCheck, lowerLimitSpin),
                      limit(upperLimitCheck, upperLimitSpin));
}

void OptionDialog::setLimits(const LimitCheck& limits)
{
    lowerLimitCheck->setChecked(limits.lower().has_value());
    lowerLimitSpin->setValue(limits.lower().value_or(0.0));
    upperLimitCheck->setChecked(limits.upper().has_value());
    upperLimitSpin->setValue(limits.upper().value_or(0.0));
}

void OptionDialog::slotBtnClicked()
{
    if (sender() != okButton) {
        reject();
        return;
    }
    // The rate box's editing may never have finished (Ok on the value the dialog opened with):
    // the same check as when it finishes, before the values are taken.
    slotRateSpinEditingFinished();
    if (limitsInOrder())
        accept();
}

// Crossed limits would mark every reading; say so instead of accepting them.
bool OptionDialog::limitsInOrder()
{
    const LimitCheck chosen = limits();
    if (!chosen.lower() || !chosen.upper() || *chosen.lower() <= *chosen.upper())
        return true;
    QMessageBox::warning(this, QString(), tr("The lower limit can not be above the upper limit."),
                         QMessageBox::Ok, QMessageBox::NoButton);
    return false;
}

void OptionDialog::slotRateSpinEditingFinished()
{
    // editingFinished() comes again while the box is open (Return, then the box takes the
    // focus) and once more when the focus later leaves: one edit, one warning.
    if (rateWarningOpen || rateSpin->value() >= minimumRate)
        return;
    rateWarningOpen = true;
    QMessageBox::warning(this, QString(), tr("The sample rate can not be less than 500ms."),
                         QMessageBox::Ok, QMessageBox::NoButton);
    rateSpin->setValue(minimumRate);
    rateWarningOpen = false;
}
