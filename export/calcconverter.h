#pragma once

#include <QString>

// Runs LibreOffice Calc headless to turn a flat OpenDocument spreadsheet into an Excel 97 .xls.
//
// soffice hands its work to a running instance that shares its user profile and then exits at
// once, so every conversion gets a fresh private profile, removed afterwards. Its exit code is
// 0 even when nothing was written: success is judged by the file it leaves (an OLE2 compound
// file), never by the exit code. A conversion that outlives the time-out is killed together with
// everything soffice started.
//
//     CalcConverter calc(CalcConverter::findProgram());
//     calc.setTimeout(60000);
//     QByteArray xls = calc.toExcel97("/tmp/x/book.fods"); // empty on failure
class CalcConverter
{
public:
    // "soffice" from PATH, or an empty string when LibreOffice is not installed.
    static QString findProgram();
    // An existing executable file: what setControl accepts as an installed spreadsheet program.
    static bool isUsableProgram(const QString& program);
    // True for data that starts like an OLE2 compound file, the container of .xls.
    static bool isExcel97(const QByteArray& data);

    explicit CalcConverter(const QString& program);
    void setTimeout(int milliseconds) { timeoutMs = milliseconds; }
    int timeout() const { return timeoutMs; }

    // The bytes of the .xls converted from `fodsFile`; empty when the conversion failed,
    // wrote nothing usable or timed out.
    QByteArray toExcel97(const QString& fodsFile) const;

private:
    bool run(const QString& profileDir, const QString& outDir, const QString& fodsFile) const;

    QString program;
    int timeoutMs = 60000;
};
