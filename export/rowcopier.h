// SPDX-License-Identifier: MIT
#pragma once

#include "rowsnapshot.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

class QAbstractItemModel;

// Copies the rows table models hold at one moment into a RowSnapshot, a slice at a time, so that
// a million rows never hold the event loop for long. Rows appended afterwards are not copied.
// Whatever a model announces before it changes rows it already had (removal, reset, a move,
// an insertion among them, a change of layout or columns: a Clear in the window), the rest is
// copied at once, before the change, so the copy always shows the rows as they were.
//
// A model deleted without such an announcement cannot be copied from any more: intact() turns
// false and the copy stops, instead of reading freed memory.
//
//     RowCopier copier(models);          // notes the row counts now
//     while (!copier.atEnd() && copier.intact())
//         copier.copy(500);              // one slice per turn of the event loop
//     use(copier.rows());
class RowCopier : public QObject
{
    Q_OBJECT
public:
    explicit RowCopier(const QList<QAbstractItemModel*>& models, QObject* parent = nullptr);
    // A copy made already: at its end from the start.
    explicit RowCopier(RowSnapshot rows, QObject* parent = nullptr);

    // Copies up to `count` more rows.
    void copy(qint64 count);
    // Everything that is left, at once.
    void copyAll();
    bool atEnd() const { return copiedRows >= totalRows; }
    bool intact() const { return whole; }
    qint64 copied() const { return copiedRows; }
    qint64 total() const { return totalRows; }
    const RowSnapshot& rows() const { return snapshot; }
    RowSnapshot takeRows() { return std::move(snapshot); }

private:
    struct Source
    {
        QPointer<QAbstractItemModel> model;
        int rows = 0;
    };
    void watch(QAbstractItemModel* model, int rows);

    QVector<Source> sources;
    RowSnapshot snapshot;
    int source = 0; // the model being copied, and its next row
    int row = 0;
    qint64 copiedRows = 0;
    qint64 totalRows = 0;
    bool whole = true;
};
