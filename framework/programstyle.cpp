#include "framework/programstyle.h"

#include <QIcon>
#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QWidget>

#include <cmath>

namespace {

// An icon that asks its style for the standard icon at its first use, and then hands every
// request to that icon.
class TDeferredIconEngine : public QIconEngine
{
public:
    TDeferredIconEngine(const QStyle *style, QStyle::StandardPixmap standardIcon,
                        const QWidget *widget)
        : FStyle(const_cast<QStyle *>(style)), FStandardIcon(standardIcon),
          FWidget(const_cast<QWidget *>(widget))
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        // The size is in device pixels; the icon is asked in its own units at that scale.
        const QSize logical(int(std::lround(size.width() / scale)),
                            int(std::lround(size.height() / scale)));
        return Icon().pixmap(logical, scale, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }

    QString key() const override { return QStringLiteral("TDeferredIconEngine"); }

    QIconEngine *clone() const override { return new TDeferredIconEngine(*this); }

private:
    const QIcon &Icon()
    {
        if (!FMade) {
            // A style or widget gone since leaves the icon empty rather than drawing for another.
            if (FStyle)
                FIcon = FStyle->standardIcon(FStandardIcon, nullptr, FWidget);
            FMade = true;
        }
        return FIcon;
    }

    QPointer<QStyle> FStyle;
    QStyle::StandardPixmap FStandardIcon;
    QPointer<QWidget> FWidget;
    bool FMade = false;
    QIcon FIcon;
};

} // namespace

QIcon TProgramStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                  const QWidget *widget) const
{
    // An option is the caller's and does not outlive the call: those icons are made at once.
    if (!option && (standardIcon == SP_ToolBarHorizontalExtensionButton ||
                    standardIcon == SP_ToolBarVerticalExtensionButton))
        return QIcon(new TDeferredIconEngine(baseStyle(), standardIcon, widget));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
