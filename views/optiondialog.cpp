#include "optiondialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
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
    main->addLayout(buttons);
    setLayout(main);
}

void OptionDialog::slotBtnClicked()
{
    if (sender() == okButton)
        accept();
    else
        reject();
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
