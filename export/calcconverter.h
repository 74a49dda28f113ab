// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class QProcess;
class QTemporaryDir;

// Runs LibreOffice Calc headless to turn a spreadsheet it reads (.xlsx, flat ODS) into an Excel
// 97 .xls.
//
// soffice hands its work to a running instance that shares its user profile and then exits at
// once, so every conversion gets a fresh private profile, removed afterwards. Its exit code is
// 0 even when nothing was written: success is judged by the file it leaves (an OLE2 compound
// file), never by the exit code. A conversion that outlives the time-out, or is cancelled, is
// killed together with everything soffice started.
//
// The .xls is left in a working folder of the converter's own, valid until the next
// conversion, cancel() or the converter's end.
//
// Blocking, off the GUI thread or where nothing else has to run meanwhile:
//     CalcConverter calc(CalcConverter::findProgram());
//     calc.setTimeout(60000);
//     QString xls = calc.convert("/tmp/x/book.xlsx"); // empty on failure
// Driven by the process's signals, so the caller's event loop keeps turning:
//     connect(&calc, &CalcConverter::finished, this, [](const QString& xls) { ... });
//     calc.start("/tmp/x/book.xlsx");
class CalcConverter : public QObject
{
    Q_OBJECT
public:
    // "soffice" from PATH, or an empty string when LibreOffice is not installed.
    static QString findProgram();
    // An existing executable file: what setControl accepts as an installed spreadsheet program.
    static bool isUsableProgram(const QString& program);
    // True for data that starts like an OLE2 compound file, the container of .xls.
    static bool isExcel97(const QByteArray& data);

    explicit CalcConverter(const QString& program, QObject* parent = nullptr);
    ~CalcConverter() override;

    void setTimeout(int milliseconds) { timeoutMs = milliseconds; }
    int timeout() const { return timeoutMs; }

    QString convert(const QString& inputFile);
    // False when the conversion cannot even start (no working folder); finished() follows
    // otherwise, once.
    bool start(const QString& inputFile);
    bool isRunning() const { return bool(process); }
    // Ends a conversion under way without finished(); its files go with it.
    void cancel();

signals:
    // The converted .xls, or an empty string when the conversion failed.
    void finished(const QString& xlsFile);

private:
    bool launch(const QString& inputFile, bool signalled);
    void processEnded();
    void timedOut();
    QString result() const;
    enum Deletion
    {
        Now,
        Later
    };
    void stopProcess(Deletion deletion = Now);

    QString program;
    int timeoutMs = 60000;
    std::unique_ptr<QTemporaryDir> work;
    std::unique_ptr<QProcess> process;
    qint64 leader = 0;
    quint64 runs = 0; // conversions started or cancelled
    QString expected;
    QTimer deadline;
};
