// The close question's buttons: "&Yes" left of "&No" whatever order the desktop gives its own
// dialogs, Yes the default, Escape answering No.
#include "framework/messagedialog.h"
#include "support/windowfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QTest>

#include <algorithm>

namespace {

// A style whose dialogs order their buttons as the given desktop does.
class TDesktopButtonOrder : public QProxyStyle
{
public:
    explicit TDesktopButtonOrder(int layout) : FLayout(layout) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_DialogButtonLayout)
            return FLayout;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

private:
    int FLayout;
};

struct TAnswer
{
    QStringList Buttons; // left to right
    QString Default;
    bool Yes = false;
};

// Asks the question, reads its buttons off the screen and answers with the key.
TAnswer Ask(Qt::Key key)
{
    TAnswer answer;
    auto asked = WhenModal("QMessageBox", [&](QWidget *widget) {
        auto *box = static_cast<QMessageBox *>(widget);
        QList<QAbstractButton *> buttons = box->buttons();
        std::sort(buttons.begin(), buttons.end(), [box](QAbstractButton *a, QAbstractButton *b) {
            return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
        });
        for (QAbstractButton *button : buttons)
            answer.Buttons << button->text();
        if (QPushButton *button = box->defaultButton())
            answer.Default = button->text();
        QTest::keyClick(box, key);
    });
    answer.Yes = AskYesNo(QStringLiteral("Close Brackenscribe"), QStringLiteral("Confirm"));
    if (!*asked)
        answer.Buttons << QStringLiteral("(no box)");
    return answer;
}

} // namespace

class TestMessageDialog : public QObject
{
    Q_OBJECT
private slots:
    // Under a real desktop session (BS_DESKTOP_BUTTON_LAYOUT names the order its platform theme
    // gives, as a QDialogButtonBox::ButtonLayout), the platform's own style must order them so,
    // or the run tests nothing.
    void desktopOrderIsInEffect()
    {
        const QByteArray expected = qgetenv("BS_DESKTOP_BUTTON_LAYOUT");
        if (expected.isEmpty())
            QSKIP("not run under a desktop's platform theme");
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_DialogButtonLayout), expected.toInt());
    }

    void yesComesBeforeNo_data()
    {
        QTest::addColumn<int>("layout"); // -1: the platform's own
        QTest::newRow("this platform") << -1;
        QTest::newRow("Windows") << int(QDialogButtonBox::WinLayout);
        QTest::newRow("macOS") << int(QDialogButtonBox::MacLayout);
        QTest::newRow("KDE") << int(QDialogButtonBox::KdeLayout);
        QTest::newRow("GNOME") << int(QDialogButtonBox::GnomeLayout);
        QTest::newRow("Android") << int(QDialogButtonBox::AndroidLayout);
    }
    void yesComesBeforeNo()
    {
        QFETCH(int, layout);
        if (layout >= 0)
            QApplication::setStyle(new TDesktopButtonOrder(layout));

        const TAnswer escape = Ask(Qt::Key_Escape);
        QCOMPARE(escape.Buttons, (QStringList{"&Yes", "&No"}));
        QCOMPARE(escape.Default, QStringLiteral("&Yes"));
        QVERIFY(!escape.Yes);
        QVERIFY(Ask(Qt::Key_Return).Yes);
        QVERIFY(!Ask(Qt::Key_N).Yes);
        QVERIFY(Ask(Qt::Key_Y).Yes);
    }
};

QTEST_MAIN(TestMessageDialog)
#include "tst_messagedialog.moc"
