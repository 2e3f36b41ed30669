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
    if (!folder.isEmpty())
        tree->setCurrentIndex(model->index(folder));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(tree->currentIndex().isValid());
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::currentChanged,
                     [ok](const QModelIndex& current) { ok->setEnabled(current.isValid()); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(instruction);
    layout->addWidget(tree);
    layout->addWidget(buttons);
    dialog.resize(320, 360);

    if (dialog.exec() != QDialog::Accepted || !tree->currentIndex().isValid())
        return false;
    folder = QDir::toNativeSeparators(model->filePath(tree->currentIndex()));
    return true;
}

} // namespace platform
