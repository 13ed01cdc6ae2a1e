#include "framework/programstyle.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPixmap>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// A window too narrow for its menus, so that its menu bar shows the extension button, drawn
// with the application's style as it is when the window is made.
QImage NarrowMenuBarPicture(Qt::LayoutDirection direction)
{
    QMainWindow window;
    window.setLayoutDirection(direction);
    for (const char *title : {"&File", "&Edit", "&Search", "&View", "&Options", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Item"));
    window.resize(90, 60);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return {};
    const auto *extension = window.menuBar()->findChild<QToolButton *>();
    if (!extension || !extension->isVisible())
        return {};
    return window.menuBar()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage IconPicture(const QStyle &style, QStyle::StandardPixmap standardIcon, const QSize &size,
                   qreal scale)
{
    return style.standardIcon(standardIcon)
        .pixmap(size, scale)
        .toImage()
        .convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestProgramStyle : public QObject
{
    Q_OBJECT
private slots:
    // The extension arrows are the base style's, at every size and scale they are asked for.
    void extensionIconsAreTheBaseStyles_data()
    {
        QTest::addColumn<int>("standardIcon");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("scale");
        for (const auto &[name, icon] :
             {std::pair{"horizontal", QStyle::SP_ToolBarHorizontalExtensionButton},
              std::pair{"vertical", QStyle::SP_ToolBarVerticalExtensionButton}}) {
            QTest::addRow("%s 16", name) << int(icon) << QSize(16, 16) << qreal(1);
            QTest::addRow("%s 12x20", name) << int(icon) << QSize(12, 20) << qreal(1);
            QTest::addRow("%s 32", name) << int(icon) << QSize(32, 32) << qreal(1);
            QTest::addRow("%s 16 at 2x", name) << int(icon) << QSize(16, 16) << qreal(2);
        }
    }
    void extensionIconsAreTheBaseStyles()
    {
        QFETCH(int, standardIcon);
        QFETCH(QSize, size);
        QFETCH(qreal, scale);
        const auto icon = QStyle::StandardPixmap(standardIcon);
        TProgramStyle style;
        const QImage shown = IconPicture(style, icon, size, scale);
        QVERIFY(!shown.isNull());
        QCOMPARE(shown, IconPicture(*style.baseStyle(), icon, size, scale));
        QCOMPARE(style.standardIcon(icon).actualSize(size),
                 style.baseStyle()->standardIcon(icon).actualSize(size));
    }

    // Other standard icons come from the base style as they are.
    void otherIconsAreTheBaseStyles()
    {
        TProgramStyle style;
        for (const auto icon :
             {QStyle::SP_MessageBoxWarning, QStyle::SP_DialogOkButton, QStyle::SP_ArrowRight}) {
            const QImage shown = IconPicture(style, icon, QSize(32, 32), 1);
            QCOMPARE(shown, IconPicture(*style.baseStyle(), icon, QSize(32, 32), 1));
        }
    }

    // A narrow window's menu bar looks the same under the program's style as under its base,
    // left to right and right to left.
    void narrowMenuBarLooksTheSame_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::newRow("left to right") << Qt::LeftToRight;
        QTest::newRow("right to left") << Qt::RightToLeft;
    }
    void narrowMenuBarLooksTheSame()
    {
        QFETCH(Qt::LayoutDirection, direction);
        const QString baseName = QApplication::style()->name();
        QApplication::setStyle(new TProgramStyle);
        const QImage programs = NarrowMenuBarPicture(direction);
        QApplication::setStyle(QStyleFactory::create(baseName));
        const QImage bases = NarrowMenuBarPicture(direction);
        QVERIFY(!programs.isNull());
        QCOMPARE(programs, bases);
    }
};

QTEST_MAIN(TestProgramStyle)
#include "tst_programstyle.moc"
