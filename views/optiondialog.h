// SPDX-License-Identifier: MIT
#pragma once

#include "limitcheck.h"

#include <QDialog>

class LimitSpinBox;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Modal editor of the sampling options, the reading limits, the journal, the reconnect
// switch and the broker. Holds no settings itself: the creator fills the widgets before
// exec() and reads them back when the result is Accepted.
class OptionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OptionDialog(QWidget* parent);
    ~OptionDialog() override;

    QSpinBox* pointsSpin;
    QSpinBox* rateSpin;
    QCheckBox* skipCheck;
    // Each limit counts only while its check box is on; the box beside it is off otherwise.
    QCheckBox* lowerLimitCheck;
    LimitSpinBox* lowerLimitSpin;
    QCheckBox* upperLimitCheck;
    LimitSpinBox* upperLimitSpin;
    QCheckBox* journalCheck;   // on when the dialog is built
    QCheckBox* reconnectCheck; // on when the dialog is built
    QLineEdit* brokerEdit;     // broker URL readings are published to; empty: none
    QPushButton* okButton;
    QPushButton* cancelButton;

    // The limit widgets as one value, and back.
    LimitCheck limits() const;
    void setLimits(const LimitCheck& limits);

public slots:
    void slotBtnClicked();
    void slotRateSpinEditingFinished();

private:
    void createWidgets();
    void createLayout();
    QGroupBox* createLimitsBox();
    bool limitsInOrder();

    QGroupBox* limitsBox;
    bool rateWarningOpen = false;
};
