#pragma once

#include <QProxyStyle>

// The program's style: the style the platform chooses (or QT_STYLE_OVERRIDE names), drawing as
// it does, except that the arrow of a menu bar's extension button is made only when the button
// is first drawn. Qt reads that arrow from a PNG of its own, and the first PNG a program reads
// makes Qt's image reader load every image-format plugin to ask whether it reads PNG; every menu
// bar asks for the arrow when it is made, while the button shows only in a window too narrow
// for its menus.
class TProgramStyle : public QProxyStyle
{
    Q_OBJECT
public:
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
