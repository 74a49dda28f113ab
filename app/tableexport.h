#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractItemModel;
class QProgressDialog;
class QWidget;

// The table's Save as long work that never stops the recording: the rows are copied at the
// click, then written in slices of the event loop (and, for .xls, converted by LibreOffice as
// a process of its own), so readings go on arriving, recording and reaching the journal. The
// wait cursor stays up meanwhile; after about a second a progress dialog with Cancel appears.
// The outcome is told in the same message boxes as before.
//
//     TableExport exporter(window);
//     connect(&exporter, &TableExport::busyChanged, window, &MainWindow::enableActions...);
//     exporter.save(pages, "table.xls", TableExport::Format::Xls);
class TableExport : public QObject
{
    Q_OBJECT
public:
    enum class Format
    {
        Xls,
        Csv
    };

    explicit TableExport(QWidget* window); // a child of the window
    ~TableExport() override;

    bool isBusy() const { return busy; }
    // Starts the export; false (nothing started) while another one runs.
    bool save(const QList<QAbstractItemModel*>& pages, const QString& fileName, Format format);

signals:
    void busyChanged(bool busy);

private:
    QProgressDialog* newProgress(const QString& text);
    void begin(const QString& text);
    void end(const QString& message);

    QWidget* window;
    QPointer<QProgressDialog> progress;
    bool busy = false;
};
