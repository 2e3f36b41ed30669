#include "platform/qt/folder_chooser.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace platform {

bool SelectDirectory(const QString& caption, const QString& root, QString& folder) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("FolderChooser"));
    dialog.setWindowTitle(QStringLiteral("Browse for Folder"));
    dialog.setWindowModality(Qt::ApplicationModal);

    auto* instruction = new QLabel(caption, &dialog);
    instruction->setObjectName(QStringLiteral("Instruction"));
    instruction->setWordWrap(true);

    auto* model = new QFileSystemModel(&dialog);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model->setRootPath(root.isEmpty() ? QDir::rootPath() : root);

    auto* tree = new QTreeView(&dialog);
    tree->setObjectName(QStringLiteral("FolderTree"));
    tree->setModel(model);
    tree->setHeaderHidden(true);
    for (int column = 1; column < model->columnCount(); ++column)
        tree->hideColumn(column);
    if (!root.isEmpty())
        tree->setRootIndex(model->index(root));
    // Only a folder the user selects counts: the tree's current item alone (the focus frame,
    // which the tree puts on its first row when it takes the focus) confirms nothing.
    auto chosen = [tree] {
        const QModelIndexList rows = tree->selectionModel()->selectedRows();
        return rows.isEmpty() ? QModelIndex() : rows.constFirst();
    };
    if (!folder.isEmpty()) {
        tree->setCurrentIndex(model->index(folder));
    } else {
        // Start from the user's home folder, opened and in view, with nothing selected.
        const QString homePath = QDir::homePath();
        const QModelIndex home = model->index(homePath);
        for (QModelIndex index = home; index.isValid(); index = index.parent())
            tree->expand(index);
        tree->selectionModel()->setCurrentIndex(home, QItemSelectionModel::NoUpdate);
        tree->scrollTo(home, QAbstractItemView::PositionAtTop);
        // The folders above it are read in the background and push it down as they arrive;
        // keep it in view until the user picks something.
        QObject::connect(
            model, &QFileSystemModel::directoryLoaded, tree,
            [tree, model, homePath](const QString& loaded) {
                const QString folder = loaded.endsWith(QLatin1Char('/')) ? loaded : loaded + '/';
                if (!tree->selectionModel()->hasSelection() && (homePath + '/').startsWith(folder))
                    tree->scrollTo(model->index(homePath), QAbstractItemView::PositionAtTop);
            });
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(chosen().isValid());
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged,
                     [ok, chosen] { ok->setEnabled(chosen().isValid()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(instruction);
    layout->addWidget(tree);
    layout->addWidget(buttons);
    dialog.resize(320, 360);

    if (dialog.exec() != QDialog::Accepted || !chosen().isValid())
        return false;
    folder = QDir::toNativeSeparators(model->filePath(chosen()));
    return true;
}

} // namespace platform
