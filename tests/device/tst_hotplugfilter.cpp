// SPDX-License-Identifier: MIT
#include "hotplugfilter.h"
#include "testsupport.h"

#include <QTest>

// Registers the enum with Qt's meta-type system so it can be stored in a QVariant and used as a
// QTest data column in translate_data().
Q_DECLARE_METATYPE(HotplugFilter::Event)

class TstHotplugFilter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { testsupport::failOnQtWarnings(); }

    // Each row is one hotplug notice as plain strings: the action, the device node, the vendor and
    // product ids as hex text (empty when the notice has no USB parent), and the node that is
    // currently open (empty when none). The last column is the event translate() must return.
    void translate_data()
    {
        using E = HotplugFilter::Event;
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("devNode");
        QTest::addColumn<QString>("vid");
        QTest::addColumn<QString>("pid");
        QTest::addColumn<QString>("openedPath");
        QTest::addColumn<HotplugFilter::Event>("expected");
        const QString node = "/dev/hidraw4";
        // An Arrival needs all three: the action "add", a non-empty node, and this vendor/product
        // pair. The next two rows show that upper-case hex still matches and that an arrival is
        // still reported while another node is open.
        QTest::newRow("bridge added") << "add" << node << "10c4"
                                      << "ea80"
                                      << "" << E::Arrival;
        QTest::newRow("bridge added, upper case") << "add" << node << "10C4"
                                                  << "EA80"
                                                  << "" << E::Arrival;
        QTest::newRow("bridge added while open") << "add" << node << "10c4"
                                                 << "ea80"
                                                 << "/dev/hidraw1" << E::Arrival;
        // Any other vendor, any other product of the same vendor, or missing ids gives None, so
        // only this one bridge counts as an arrival.
        QTest::newRow("mouse added") << "add" << node << "046d"
                                     << "c077"
                                     << "" << E::None;
        QTest::newRow("same vendor, other product") << "add" << node << "10c4"
                                                    << "ea60"
                                                    << "" << E::None;
        QTest::newRow("add without USB parent") << "add" << node << ""
                                                << ""
                                                << "" << E::None;
        // Matching ids are not enough without a node; the rows above give a node, this one does
        // not.
        QTest::newRow("add without node") << "add"
                                          << ""
                                          << "10c4"
                                          << "ea80"
                                          << "" << E::None;
        // A removal carries no ids, so the filter can only decide by the node: it reports Removed
        // only when the removed node is the one that is open.
        QTest::newRow("open bridge removed") << "remove" << node << ""
                                             << "" << node << E::Removed;
        QTest::newRow("mouse removed while open") << "remove"
                                                  << "/dev/hidraw2"
                                                  << ""
                                                  << "" << node << E::None;
        // With nothing open there is no removal to report, even when the node matches the bridge's
        // usual node.
        QTest::newRow("removed while closed") << "remove" << node << ""
                                              << ""
                                              << "" << E::None;
        // The node is compared as a whole string, so /dev/hidraw1 does not match an open
        // /dev/hidraw10.
        QTest::newRow("removed, prefix of open node") << "remove"
                                                      << "/dev/hidraw1"
                                                      << ""
                                                      << ""
                                                      << "/dev/hidraw10" << E::None;
        // An empty node with nothing open gives None, even though both strings are then equal.
        QTest::newRow("empty remove while closed") << "remove"
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "" << E::None;
        // Only "add" and "remove" are translated: "change" and "bind" give None, even for the open
        // node or the bridge ids.
        QTest::newRow("change of open bridge") << "change" << node << ""
                                               << "" << node << E::None;
        QTest::newRow("bind of bridge") << "bind" << node << "10c4"
                                        << "ea80"
                                        << "" << E::None;
    }
    void translate()
    {
        QFETCH(QString, action);
        QFETCH(QString, devNode);
        QFETCH(QString, vid);
        QFETCH(QString, pid);
        QFETCH(QString, openedPath);
        QFETCH(HotplugFilter::Event, expected);
        // translate() is called as a static function, so each row is checked on its own, with no
        // state carried over from earlier rows.
        QCOMPARE(HotplugFilter::translate(action, devNode, vid, pid, openedPath), expected);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which provides the event loop
// without a GUI.
QTEST_GUILESS_MAIN(TstHotplugFilter)
#include "tst_hotplugfilter.moc"
