#include "framework/filedialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QTreeView>

#include <algorithm>

namespace {

// Qt's dialog opens its detail columns at fixed widths that cut a type such as "Pascal source
// code" and a date with its time. Each time a folder is listed, each column but the name is made
// as wide as what it shows (never narrower than it was, so a width the user chose stays), and the
// dialog wide enough to show them beside the names, unless the user has made it narrower than it
// was made here (widthSet). Where the screen is too narrow for that, the name column gives up
// what its names do not need.
void FitColumns(QFileDialog *dialog, int &widthSet)
{
    auto *view = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!view)
        return;
    QHeaderView *header = view->header();
    for (int column = 1; column < header->count(); ++column) {
        const int before = header->sectionSize(column);
        view->resizeColumnToContents(column);
        header->resizeSection(column, std::max(before, header->sectionSize(column)));
    }
    const int missing = header->length() - view->viewport()->width();
    if (missing <= 0 || dialog->width() < widthSet || !dialog->screen())
        return;
    const QRect screen = dialog->screen()->availableGeometry();
    const int grow =
        std::min(missing, std::max(0, screen.width() - dialog->frameGeometry().width()));
    if (grow < missing) {
        const QAbstractItemView *items = view;
        const int names = std::max(items->sizeHintForColumn(0), header->sectionSizeHint(0));
        header->resizeSection(0, std::max(names, header->sectionSize(0) - (missing - grow)));
    }
    // It grows to both sides, so that it stays centred over its owner, and stays on the screen.
    const int rightmost = screen.right() + 1 - (dialog->frameGeometry().width() + grow);
    const int left = std::max(screen.left(), std::min(dialog->x() - grow / 2, rightmost));
    widthSet = dialog->width() + grow;
    dialog->setGeometry(left, dialog->y(), widthSet, dialog->height());
}

// Qt's own dialog, told the patterns of each type directly: Qt would otherwise parse them out
// of the descriptions, which it gets wrong for descriptions like "Delphi File (*.pas; *.dpr)".
class TQtFileDialog : public QFileDialog
{
public:
    TQtFileDialog(QWidget *owner, TFileDialog::TKind kind, QList<TFileFilter> filters)
        : QFileDialog(owner), FKind(kind), FFilters(std::move(filters))
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);
        setAcceptMode(kind == TFileDialog::TKind::Open ? AcceptOpen : AcceptSave);
        setFileMode(kind == TFileDialog::TKind::Open ? ExistingFile : AnyFile);
        FTypes = findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        // Picking a type in Qt's save dialog replaces the suffix of the name in the field with
        // the type's first pattern ("unit1.pas" becomes "unit1.*"). The name stays as the user
        // typed it or the dialog offered it: the type list only chooses which files are listed.
        disconnect(FTypes, &QComboBox::activated, this, nullptr);
        connect(FTypes, &QComboBox::activated, this, [this] { ApplyPatterns(); });
        if (auto *model = findChild<QFileSystemModel *>())
            connect(model, &QFileSystemModel::directoryLoaded, this,
                    [this] { FitColumns(this, FWidthSet); });
    }

    void SelectFilter(int index)
    {
        QStringList descriptions;
        for (const TFileFilter &filter : FFilters)
            descriptions << filter.Description;
        setNameFilters(descriptions);
        // Qt simplifies each description, which drops a trailing blank; the list shows them as
        // given, and the chosen entry is known by its place, not by its text.
        for (int i = 0; i < FFilters.size() && i < FTypes->count(); ++i)
            FTypes->setItemText(i, FFilters[i].Description);
        if (index >= 1 && index <= FTypes->count())
            FTypes->setCurrentIndex(index - 1);
        ApplyPatterns();
    }

    int SelectedFilterIndex() const
    {
        const int chosen = FTypes->currentIndex();
        return chosen >= 0 && chosen < FFilters.size() ? chosen + 1 : 0;
    }

protected:
    void accept() override
    {
        const QStringList files = selectedFiles();
        if (FKind == TFileDialog::TKind::Save && !files.isEmpty()) {
            const QFileInfo chosen(files.first());
            if (!chosen.isDir() && !chosen.dir().exists()) {
                QMessageBox::warning(this, windowTitle(),
                                     QStringLiteral("The folder %1 does not exist.")
                                         .arg(QDir::toNativeSeparators(chosen.path())));
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    void ApplyPatterns()
    {
        auto *model = findChild<QFileSystemModel *>();
        const int index = SelectedFilterIndex();
        if (!model || index < 1)
            return;
        model->setNameFilterDisables(false);
        model->setNameFilters(FilterPatterns(FFilters[index - 1]));
    }

    TFileDialog::TKind FKind;
    QList<TFileFilter> FFilters;
    QComboBox *FTypes;
    int FWidthSet = 0;
};

} // namespace

QStringList FilterPatterns(const TFileFilter &filter)
{
    QStringList patterns;
    for (const QString &pattern : filter.Patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        patterns << (trimmed == QLatin1String("*.*") ? QStringLiteral("*") : trimmed);
    }
    return patterns;
}

TFileDialog::TFileDialog(TKind kind) : FKind(kind)
{
}

bool TFileDialog::Execute(QWidget *owner)
{
    TQtFileDialog dialog(owner, FKind, Filter);
    dialog.setObjectName(FKind == TKind::Open ? QStringLiteral("OpenDialog")
                                              : QStringLiteral("SaveDialog"));
    dialog.setWindowTitle(Title);
    const QFileInfo current(FileName);
    if (!FileName.isEmpty() && current.dir().exists())
        dialog.setDirectory(current.absolutePath());
    dialog.SelectFilter(FilterIndex);
    if (!FileName.isEmpty())
        dialog.selectFile(current.fileName());

    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().first();
    if (const int index = dialog.SelectedFilterIndex(); index > 0)
        FilterIndex = index;
    return true;
}
