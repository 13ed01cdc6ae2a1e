// The installed desktop entry offers the program for every file type that its Open dialog lists:
// each pattern's type as the desktop's MIME database (shared-mime-info) names it, or, for a name
// the database does not know (*.dpr, *.dfm, *.def), the type the desktop then finds in a text
// file's content, text/plain.
#include "framework/filedialog.h"
#include "main/sourcefiletypes.h"

#include <QFile>
#include <QMimeDatabase>
#include <QTest>

namespace {

// The values of one key of the [Desktop Entry] group, split at ";".
QStringList DesktopEntryList(const QString &key)
{
    QFile file(QStringLiteral(BS_DESKTOP_ENTRY));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    }
    return {};
}

} // namespace

class TestDesktopEntry : public QObject
{
    Q_OBJECT
private slots:
    void offersEveryTypeOfTheOpenDialog()
    {
        const QStringList listed = DesktopEntryList(QStringLiteral("MimeType"));
        QVERIFY2(!listed.isEmpty(), BS_DESKTOP_ENTRY " has no MimeType");
        const QMimeDatabase database;
        QVERIFY2(database.mimeTypeForName(QStringLiteral("text/x-pascal")).isValid(),
                 "no MIME database with text/x-pascal: run scripts/install-deps.sh");

        QStringList checked;
        for (const TFileFilter &filter : SourceFileTypes()) {
            for (const QString &pattern : FilterPatterns(filter)) {
                if (pattern == QLatin1String("*"))
                    continue; // every file: no type of its own
                QVERIFY2(pattern.startsWith(QLatin1String("*.")), qPrintable(pattern));
                const QString name = QStringLiteral("unit1") + pattern.mid(1);
                QMimeType type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension);
                if (type.isDefault())
                    type = database.mimeTypeForFileNameAndData(name, QByteArray("unit1;\n"));
                QVERIFY2(listed.contains(type.name()),
                         qPrintable(QStringLiteral("%1 (%2) is %3, which MimeType lacks")
                                        .arg(name, filter.Description, type.name())));
                checked << pattern;
            }
        }
        // The Open dialog's own types, .mak among them, so that the loop above checked something.
        QVERIFY(checked.contains(QStringLiteral("*.mak")));
        QVERIFY(checked.contains(QStringLiteral("*.dfm")));
    }
};

QTEST_GUILESS_MAIN(TestDesktopEntry)
#include "tst_desktopentry.moc"
