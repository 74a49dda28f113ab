// SPDX-License-Identifier: MIT
#include "optionsstore.h"

#include "limitcheck.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRect>
#include <QSettings>
#include <QTemporaryFile>
#include <cstdio>

namespace {

constexpr quint32 GeometryMagic = 0x1D9D0CB;
constexpr qint32 SplitterMagic = 0xff;
constexpr int LargestCoordinate = 1000000; // no screen is a million pixels wide
constexpr quint32 MostSplitterPanes = 64;

// Load and save both build their keys through this function, so the names the reader looks up are
// spelled exactly as QSettings writes them.
QString keyText(const char* key)
{
    return QLatin1String(key);
}

// Corners only: width() of a crafted rectangle overflows int.
bool saneRect(const QRect& rect)
{
    // The bounds are strict, and each corner is tested on its own. The last two tests accept an
    // empty rectangle: for QRect(10, 10, 0, 0), right() is 9, which equals left() - 1.
    const auto inRange = [](int v) { return v > -LargestCoordinate && v < LargestCoordinate; };
    return inRange(rect.left()) && inRange(rect.top()) && inRange(rect.right()) &&
           inRange(rect.bottom()) && rect.right() >= rect.left() - 1 &&
           rect.bottom() >= rect.top() - 1;
}

// Gives 0 to 15 for a hex digit in either case, else -1. For example, 'B' lowers to 'b' and gives
// 11.
int hexValue(QChar c)
{
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
        return c.unicode() - '0';
    const QChar lower = c.toLower();
    if (lower >= QLatin1Char('a') && lower <= QLatin1Char('f'))
        return lower.unicode() - 'a' + 10;
    return -1;
}

// One escape after a backslash at raw[i]; i ends on its last character.
bool appendEscaped(const QString& raw, int& i, QString* out)
{
    // The two strings are parallel, so the index of the escape letter picks its character. For
    // example, 'n' is at index 3 in simple, and index 3 in meaning is a newline.
    static const QString simple = QStringLiteral("abfnrtv\"\\;,=?'");
    static const QString meaning = QStringLiteral("\a\b\f\n\r\t\v\"\\;,=?'");
    if (const int k = simple.indexOf(raw.at(i)); k >= 0) {
        out->append(meaning.at(k));
        return true;
    }
    // The value is masked to 16 bits after every digit, so a long run of digits cannot overflow
    // and only the last ones count. For "\x41", i starts on 'x', reads '4' and then '1', and ends
    // on '1' with the value 0x41.
    uint value = 0;
    if (raw.at(i) == QLatin1Char('x')) {
        int digits = 0;
        for (int d; i + 1 < raw.size() && (d = hexValue(raw.at(i + 1))) >= 0; ++i, ++digits)
            value = (value << 4 | uint(d)) & 0xffffu;
        if (digits == 0)
            return false;
    } else if (raw.at(i) >= QLatin1Char('0') && raw.at(i) <= QLatin1Char('7')) {
        // i steps back first so that the look-ahead at i + 1 starts on the first octal digit
        // itself. For "\101", the value becomes 1, then 8, then 65, and i ends on the last '1'.
        for (--i; i + 1 < raw.size() && raw.at(i + 1) >= QLatin1Char('0') &&
                  raw.at(i + 1) <= QLatin1Char('7');
             ++i)
            value = (value << 3 | uint(raw.at(i + 1).unicode() - '0')) & 0xffffu;
    } else {
        // Any other escaped character fails the whole value, so its key keeps its default.
        return false;
    }
    out->append(QChar(ushort(value)));
    return true;
}

// Undoes QSettings' escaping of one INI value (quotes, \n, \xHH, octal \NNN). A comma outside
// quotes would make QSettings read a list: no value of ours is one, so it fails here.
bool unescapeIni(const QString& raw, QString* out)
{
    // Quote characters toggle this flag and are dropped, so a comma between quotes stays as text.
    bool quoted = false;
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (c == QLatin1Char('\\')) {
            // A backslash that ends the text has nothing to escape and fails the value.
            if (++i >= raw.size() || !appendEscaped(raw, i, out))
                return false;
        } else if (c == QLatin1Char(',') && !quoted) {
            return false;
        } else {
            out->append(c);
        }
    }
    // An unbalanced quote fails the value.
    return !quoted;
}

// "@ByteArray(...)" as QSettings writes a QByteArray; the bytes, or nothing.
std::optional<QByteArray> byteArrayValue(const QString& raw)
{
    // The escapes are undone first, so the characters between the parentheses are the bytes
    // themselves.
    QString text;
    if (!unescapeIni(raw, &text))
        return std::nullopt;
    static const QString prefix = QStringLiteral("@ByteArray(");
    if (!text.startsWith(prefix) || !text.endsWith(QLatin1Char(')')))
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(text.size());
    // The loop stops before the closing ')'.
    for (int i = prefix.size(); i < text.size() - 1; ++i) {
        // Each character must fit in one byte, or the value is refused.
        if (text.at(i).unicode() > 0xff)
            return std::nullopt;
        bytes.append(char(text.at(i).unicode()));
    }
    return bytes;
}

// Plain values are ours only when they hold nothing QSettings would decode: no escapes,
// quotes, lists or "@" forms.
bool plainText(const QString& raw)
{
    // Only ASCII letters and digits, '.', '+', '-' and space pass.
    for (const QChar c : raw)
        if (!(c.isLetterOrNumber() && c.unicode() < 0x80) && !QStringLiteral(".+- ").contains(c))
            return false;
    return true;
}

// Holds the raw texts of the group. take() works in three ways: a missing key leaves its default
// with no note; a value that parse rejects leaves the default and adds a note; any other value is
// stored.
class Reader
{
public:
    explicit Reader(QHash<QString, QString> values) : values(std::move(values)) {}

    QStringList notes;

    template <class T, class Parse> void take(const char* key, T* target, Parse parse)
    {
        const auto it = values.constFind(keyText(key));
        if (it == values.constEnd())
            return;
        // Only an engaged optional is stored. For limits, parse returns an optional that holds an
        // empty optional, so an empty text stores "no limit" instead of counting as invalid.
        if (auto value = parse(it.value()))
            *target = *value;
        else
            notes << QStringLiteral("options.ini: %1 is not valid; the default is used.")
                         .arg(keyText(key));
    }

private:
    QHash<QString, QString> values;
};

std::optional<int> count(const QString& raw)
{
    bool ok = false;
    // The number is trimmed and read in base 10. Zero passes and a negative fails: "250" gives
    // 250, while "-5" is refused.
    const int value = raw.trimmed().toInt(&ok);
    if (!plainText(raw) || !ok || value < 0)
        return std::nullopt;
    return value;
}

std::optional<bool> flag(const QString& raw)
{
    // The match ignores case and surrounding spaces. "TRUE" and "1" give true; "yes" is refused.
    const QString text = raw.trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

// An empty text is no limit; anything else must be a finite number.
std::optional<std::optional<double>> limit(const QString& raw)
{
    // An empty text is a valid setting, namely no limit, not a failure.
    if (raw.trimmed().isEmpty())
        return std::optional<double>();
    const std::optional<double> value = LimitCheck::fromSetting(raw);
    // plainText() is tested as well, so a text that LimitCheck accepts but that holds other
    // characters is still refused.
    if (!plainText(raw) || !value)
        return std::nullopt;
    return value;
}

// A text such as a URL or a path: any characters, quoted as QSettings quotes them, but never
// an "@" form that QSettings would decode, nor a list.
std::optional<QString> text(const QString& raw)
{
    QString value;
    if (!unescapeIni(raw, &value) || value.startsWith(QLatin1Char('@')))
        return std::nullopt;
    return value;
}

// A positive size in megabytes.
std::optional<double> megabytes(const QString& raw)
{
    bool ok = false;
    const double value = raw.trimmed().toDouble(&ok);
    // !(value > 0.0) also refuses NaN. For example, "0" is refused, "100" is accepted, and
    // anything above 1e6 is refused.
    if (!plainText(raw) || !ok || !(value > 0.0) || value > 1e6)
        return std::nullopt;
    return value;
}

// Check picks the geometry test or the splitter test at compile time.
template <bool (*Check)(const QByteArray&)> std::optional<QByteArray> state(const QString& raw)
{
    // Both tests refuse an empty array, because their reads run past its end. "@ByteArray()" is
    // therefore accepted here before any test runs.
    if (raw.trimmed() == QLatin1String("@ByteArray()"))
        return QByteArray(); // none saved yet
    std::optional<QByteArray> bytes = byteArrayValue(raw);
    if (!bytes || !Check(*bytes))
        return std::nullopt;
    return bytes;
}

// The raw "key=value" lines of the [Options] group; later lines win, as in QSettings.
QHash<QString, QString> rawOptions(const QByteArray& file)
{
    QHash<QString, QString> values;
    bool inGroup = false;
    // Trimming each line removes a '\r' from CRLF files.
    for (const QByteArray& line : file.split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (text.startsWith(QLatin1Char('['))) {
            // Only lines under exactly "[Options]" are read; any other header ends the group.
            inGroup = text == QStringLiteral("[%1]").arg(keyText(Options::Group));
            continue;
        }
        const int equals = text.indexOf(QLatin1Char('='));
        // Lines with no '=', with an empty key, or starting with ';' are skipped. For example,
        // "Reconnect = false" gives the key "Reconnect" and the value "false".
        if (!inGroup || equals <= 0 || text.startsWith(QLatin1Char(';')))
            continue;
        // insert() replaces an earlier value, so the last duplicate wins.
        values.insert(text.left(equals).trimmed(), text.mid(equals + 1).trimmed());
    }
    return values;
}

} // namespace

bool OptionsStore::isGeometry(const QByteArray& state)
{
    QDataStream stream(state);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    qint32 screen = 0;
    quint8 maximized = 0;
    quint8 fullScreen = 0;
    // Every field has a fixed size, so a short array only sets the stream status, which is checked
    // with the rest afterwards.
    stream >> magic >> major >> minor >> frame >> normal >> screen >> maximized >> fullScreen;
    return state.size() <= 256 && magic == GeometryMagic && major >= 1 && major <= 3 &&
           stream.status() == QDataStream::Ok && saneRect(frame) && saneRect(normal) &&
           screen >= 0 && screen < 64;
}

bool OptionsStore::isSplitterState(const QByteArray& state)
{
    QDataStream stream(state);
    qint32 magic = 0;
    qint32 version = 0;
    quint32 panes = 0;
    stream >> magic >> version >> panes;
    // The pane count is capped before the loop, so at most 64 sizes are read.
    if (state.size() > 1024 || stream.status() != QDataStream::Ok || magic != SplitterMagic ||
        version < 0 || version > 1 || panes > MostSplitterPanes)
        return false;
    for (quint32 i = 0; i < panes; ++i) {
        qint32 size = -1;
        stream >> size;
        // -1: a pane of a splitter that was never laid out
        if (stream.status() != QDataStream::Ok || size < -1 || size >= LargestCoordinate)
            return false;
    }
    return true;
}

OptionsStore::Loaded OptionsStore::load(const QString& path)
{
    Loaded loaded;
    QFile file(path);
    // A missing file is no trouble: the defaults are used with no note.
    if (!file.exists())
        return loaded;
    // The size is checked before opening, and the read is capped at LargestFile too.
    if (file.size() > LargestFile || !file.open(QIODevice::ReadOnly)) {
        loaded.notes << QStringLiteral("options.ini cannot be read or is too large; the "
                                       "defaults are used.");
        return loaded;
    }
    Reader reader(rawOptions(file.read(LargestFile)));
    Options& o = loaded.options;
    reader.take(Options::GeometryKey, &o.geometry, state<&OptionsStore::isGeometry>);
    reader.take(Options::MainStateKey, &o.mainState, state<&OptionsStore::isSplitterState>);
    reader.take(Options::LeftStateKey, &o.leftState, state<&OptionsStore::isSplitterState>);
    reader.take(Options::SamplePointsKey, &o.samplePoints, count);
    reader.take(Options::SampleRateKey, &o.sampleRate, count);
    reader.take(Options::SkipRepeatKey, &o.skipRepeat, flag);
    reader.take(Options::ReconnectKey, &o.reconnect, flag);
    reader.take(Options::JournalKey, &o.journal, flag);
    reader.take(Options::LowerLimitKey, &o.lowerLimit, limit);
    reader.take(Options::UpperLimitKey, &o.upperLimit, limit);
    reader.take(Options::MqttUrlKey, &o.mqttUrl, text);
    reader.take(Options::MqttPrefixKey, &o.mqttPrefix, text);
    reader.take(Options::MqttBacklogMBKey, &o.mqttBacklogMB, megabytes);
    reader.take(Options::MqttCaFileKey, &o.mqttCaFile, text);
    reader.take(Options::MqttCertFileKey, &o.mqttCertFile, text);
    reader.take(Options::MqttKeyFileKey, &o.mqttKeyFile, text);
    reader.take(Options::MqttUserKey, &o.mqttUser, text);
    reader.take(Options::MqttPasswordFileKey, &o.mqttPasswordFile, text);
    reader.take(Options::MqttInsecureKey, &o.mqttInsecure, flag);
    loaded.notes = reader.notes;
    return loaded;
}

bool OptionsStore::save(const QString& path, const Options& o)
{
    // The temporary file is made in the target's own folder, so the rename that replaces the
    // target stays within one file system.
    QTemporaryFile temporary(QFileInfo(path).absolutePath() + QStringLiteral("/.options-XXXXXX"));
    temporary.setAutoRemove(true);
    // The file is opened only to create its unique name. It is closed again so that QSettings can
    // write it by that name.
    if (!temporary.open())
        return false;
    temporary.close();
    {
        // QSettings lives only in this block, so its writes are finished and it is gone before the
        // rename.
        QSettings settings(temporary.fileName(), QSettings::IniFormat);
        settings.beginGroup(keyText(Options::Group));
        settings.setValue(keyText(Options::GeometryKey), o.geometry);
        settings.setValue(keyText(Options::MainStateKey), o.mainState);
        settings.setValue(keyText(Options::LeftStateKey), o.leftState);
        settings.setValue(keyText(Options::SamplePointsKey), o.samplePoints);
        settings.setValue(keyText(Options::SampleRateKey), o.sampleRate);
        settings.setValue(keyText(Options::SkipRepeatKey), o.skipRepeat);
        settings.setValue(keyText(Options::ReconnectKey), o.reconnect);
        settings.setValue(keyText(Options::JournalKey), o.journal);
        settings.setValue(keyText(Options::LowerLimitKey), LimitCheck::toSetting(o.lowerLimit));
        settings.setValue(keyText(Options::UpperLimitKey), LimitCheck::toSetting(o.upperLimit));
        settings.setValue(keyText(Options::MqttUrlKey), o.mqttUrl);
        settings.setValue(keyText(Options::MqttPrefixKey), o.mqttPrefix);
        settings.setValue(keyText(Options::MqttBacklogMBKey), o.mqttBacklogMB);
        // The TLS and login keys are the user's own edits: kept, not added.
        const QList<QPair<const char*, QString>> optional = {
            {Options::MqttCaFileKey, o.mqttCaFile},
            {Options::MqttCertFileKey, o.mqttCertFile},
            {Options::MqttKeyFileKey, o.mqttKeyFile},
            {Options::MqttUserKey, o.mqttUser},
            {Options::MqttPasswordFileKey, o.mqttPasswordFile}};
        // Empty values are not written, so a file without these keys stays without them; on the
        // next load they take their empty defaults.
        for (const auto& [key, value] : optional)
            if (!value.isEmpty())
                settings.setValue(keyText(key), value);
        // Written only when true: a missing key loads as the false default.
        if (o.mqttInsecure)
            settings.setValue(keyText(Options::MqttInsecureKey), true);
        settings.endGroup();
        settings.sync();
        if (settings.status() != QSettings::NoError)
            return false;
    }
    // rename(2) replaces the old file in one step; QFile::rename() would refuse an existing one.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0)
        return false;
    // On every earlier failure, autoRemove deletes the temporary file. After a successful rename
    // the name is now the target's, so auto-removal is turned off.
    temporary.setAutoRemove(false);
    return true;
}
