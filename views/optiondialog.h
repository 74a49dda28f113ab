#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QSpinBox;

// Modal editor of the three sampling options. Holds no settings itself: the creator fills the
// widgets before exec() and reads them back when the result is Accepted.
class OptionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit OptionDialog(QWidget* parent);
    ~OptionDialog() override;

    QSpinBox* pointsSpin;
    QSpinBox* rateSpin;
    QCheckBox* skipCheck;
    QPushButton* okButton;
    QPushButton* cancelButton;

public slots:
    void slotBtnClicked();
    void slotRateSpinEditingFinished();

private:
    void createWidgets();
    void createLayout();

    bool rateWarningOpen = false;
};
