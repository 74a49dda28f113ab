// SPDX-License-Identifier: MIT
#pragma once

#include "dmmdata.h"
#include "mainwindow.h"
#include "optionsfile.h"
#include "rangeitem.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <memory>
#include <utility>

// The window with its Save dialogs answered by the test: the next name and filter, once.
class AnsweredWindow : public MainWindow
{
public:
    using MainWindow::MainWindow;
    void answerSave(const QString& name, const QString& filter = QString())
    {
        nextName = name;
        nextFilter = filter;
    }
    QStringList askedCaptions;

protected:
    QString saveFileName(const QString& caption, const QString& filter,
                         QString* selectedFilter) override
    {
        askedCaptions << caption;
        if (selectedFilter && filter.contains(nextFilter) && !nextFilter.isEmpty())
            *selectedFilter = nextFilter;
        return std::exchange(nextName, QString());
    }

private:
    QString nextName;
    QString nextFilter;
};

// A window on a private folder: its options file, its per-user fallback and its virtual-bridge
// folder all live in one temporary folder. Set installedDir to make it an installed program.
class WindowFixture
{
public:
    WindowFixture()
    {
        programDir = tmp.filePath(QStringLiteral("program"));
        userDir = tmp.filePath(QStringLiteral("user"));
        QDir().mkpath(programDir);
        virtualDir = tmp.filePath(QStringLiteral("virtual"));
        qputenv("HIDUART_VIRTUAL_DIR", QFile::encodeName(virtualDir));
        dataDir = tmp.filePath(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataDir)); // the journal's folder
    }

    QString journalDir() const { return dataDir + QStringLiteral("/lx5310/recordings"); }

    AnsweredWindow* open()
    {
        window = std::make_unique<AnsweredWindow>(QStringLiteral(LX_BRIDGE_LIBRARY),
                                                  OptionsFile(programDir, userDir, installedDir));
        return window.get();
    }
    void close() { window.reset(); }

    void writeOptions(const QString& dir, const QVariantMap& values)
    {
        QSettings settings(dir + QStringLiteral("/options.ini"), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Options"));
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
    }
    QVariant readOption(const QString& dir, const QString& key) const
    {
        QSettings settings(dir + QStringLiteral("/options.ini"), QSettings::IniFormat);
        return settings.value(QStringLiteral("Options/") + key);
    }

    template <class T> T* find(const char* name) const { return window->findChild<T*>(name); }
    QAction* action(const char* name) const { return find<QAction>(name); }
    QLabel* label(const char* name) const { return find<QLabel>(name); }
    QTableView* tableView() const
    {
        const auto views = window->findChildren<QTableView*>();
        return views.size() == 1 ? views.first() : nullptr;
    }
    int tableRows() const { return tableView() ? tableView()->model()->rowCount() : -1; }

    QTemporaryDir tmp;
    QString programDir;
    QString userDir;
    QString installedDir; // empty: the program is not an installed one
    QString virtualDir;
    QString dataDir;
    std::unique_ptr<AnsweredWindow> window;
};

// Answers the next modal dialog of a kind (message box, file or options dialog) once it is
// open; a dialog of another kind still closing is left alone.
inline void answerNextDialog(std::function<void(QDialog*)> answer, const char* kind = "QDialog")
{
    auto* timer = new QTimer(qApp);
    timer->setObjectName(QStringLiteral("dialogAnswer"));
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, kind] {
        // Any visible dialog of the kind: the modal stack may still name one that is closing.
        QDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->inherits(kind) && qobject_cast<QDialog*>(w))
                dialog = static_cast<QDialog*>(w);
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        answer(dialog);
    });
    timer->start();
}

// Drops answers still waiting when a test ends, so none fires into the next test.
inline void dropPendingAnswers()
{
    qDeleteAll(qApp->findChildren<QTimer*>(QStringLiteral("dialogAnswer")));
}

// Records made by hand, with rows that outlive them.
class RecordMaker
{
public:
    DmmData* make(uint8_t code, const QString& text, uint32_t status = 0,
                  const QString& unit = QStringLiteral(" V"))
    {
        auto* data = new DmmData(QByteArray());
        data->setStatus(status);
        data->setItem(item(code, unit));
        data->setValueText(text);
        data->setTime(QDateTime::currentDateTime());
        return data;
    }
    const RangeItem* item(uint8_t code, const QString& unit = QStringLiteral(" V"))
    {
        for (const auto& row : rows)
            if (row->code == code && row->unit == unit)
                return row.get();
        rows.push_back(std::make_unique<RangeItem>(
            RangeItem{code, '1', code == 1 ? QStringLiteral("DC") : QStringLiteral("F%1").arg(code),
                      unit, 6}));
        return rows.back().get();
    }

private:
    std::vector<std::unique_ptr<RangeItem>> rows;
};
