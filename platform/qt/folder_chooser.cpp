#include "platform/qt/folder_chooser.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace platform {
namespace {

// The path typed or picked, made whole; empty when it names no folder.
QString folderOf(const QString& typed) {
    if (typed.isEmpty())
        return {};
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(typed));
    return QFileInfo(path).isDir() ? path : QString();
}

// A name for a new folder in `parent` that nothing has yet: "New Folder", "New Folder (2)", ...
QString freeName(const QString& parent, const QString& name) {
    QString candidate = name;
    for (int n = 2; QFileInfo::exists(QDir(parent).filePath(candidate)); ++n)
        candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
    return candidate;
}

} // namespace

bool SelectDirectory(const QString& caption, const QString& root, QString& folder,
                     const FolderChooserOptions& options) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("FolderChooser"));
    dialog.setWindowTitle(options.title);
    dialog.setWindowModality(Qt::ApplicationModal);

    auto* instruction = new QLabel(caption, &dialog);
    instruction->setObjectName(QStringLiteral("Instruction"));
    instruction->setWordWrap(true);

    auto* model = new QFileSystemModel(&dialog);
    model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    model->setRootPath(root.isEmpty() ? QDir::rootPath() : root);
    model->setReadOnly(false); // a new folder is named in place

    auto* tree = new QTreeView(&dialog);
    tree->setObjectName(QStringLiteral("FolderTree"));
    tree->setModel(model);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed);
    for (int column = 1; column < model->columnCount(); ++column)
        tree->hideColumn(column);
    if (!root.isEmpty())
        tree->setRootIndex(model->index(root));

    auto* pathLabel = new QLabel(options.folderLabel, &dialog);
    auto* path = new QLineEdit(&dialog);
    path->setObjectName(QStringLiteral("FolderPath"));
    pathLabel->setBuddy(path);

    // Only a folder the user selects or types counts: the tree's current item alone (the focus
    // frame, which the tree puts on its first row when it takes the focus) confirms nothing.
    auto chosen = [tree] {
        const QModelIndexList rows = tree->selectionModel()->selectedRows();
        return rows.isEmpty() ? QModelIndex() : rows.constFirst();
    };
    if (!folder.isEmpty()) {
        tree->setCurrentIndex(model->index(folder));
    } else {
        // Start from the given folder (else the user's home), opened and in view, with nothing
        // selected.
        const QString start = QFileInfo(options.openAt).isDir()
                                  ? QDir::cleanPath(QFileInfo(options.openAt).absoluteFilePath())
                                  : QDir::homePath();
        const QModelIndex at = model->index(start);
        for (QModelIndex index = at; index.isValid(); index = index.parent())
            tree->expand(index);
        tree->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        tree->scrollTo(at, QAbstractItemView::PositionAtTop);
        // The folders above it are read and sorted in the background and push it down as they
        // arrive: once they have settled, bring it back into view, until the user picks
        // something.
        auto* settle = new QTimer(tree);
        settle->setSingleShot(true);
        settle->setInterval(30);
        QObject::connect(settle, &QTimer::timeout, tree, [tree, model, start] {
            if (!tree->selectionModel()->hasSelection())
                tree->scrollTo(model->index(start), QAbstractItemView::PositionAtTop);
        });
        const auto later = [settle] { settle->start(); };
        QObject::connect(model, &QFileSystemModel::directoryLoaded, settle, later);
        QObject::connect(model, &QFileSystemModel::layoutChanged, settle, later);
        QObject::connect(model, &QFileSystemModel::rowsInserted, settle, later);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    auto* newFolder = buttons->addButton(options.newFolderButton, QDialogButtonBox::ActionRole);
    newFolder->setObjectName(QStringLiteral("NewFolder"));
    newFolder->setAutoDefault(false);
    if (chosen().isValid())
        path->setText(model->filePath(chosen()));
    ok->setEnabled(!folderOf(path->text()).isEmpty());
    QObject::connect(path, &QLineEdit::textChanged,
                     [ok](const QString& typed) { ok->setEnabled(!folderOf(typed).isEmpty()); });
    const auto showChosen = [path, model, chosen] {
        if (chosen().isValid())
            path->setText(QDir::toNativeSeparators(model->filePath(chosen())));
    };
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, showChosen);
    QObject::connect(model, &QFileSystemModel::fileRenamed, showChosen);
    QObject::connect(newFolder, &QPushButton::clicked, [&] {
        // In the folder selected, else the one the tree opened at.
        QModelIndex parent = chosen().isValid() ? chosen() : tree->currentIndex();
        if (!parent.isValid())
            parent = model->index(QDir::homePath());
        const QString parentPath = model->filePath(parent);
        const QModelIndex made = model->mkdir(parent, freeName(parentPath, options.newFolderName));
        if (!made.isValid())
            return;
        tree->expand(parent);
        tree->setCurrentIndex(made);
        tree->scrollTo(made);
        tree->edit(made);
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(instruction);
    layout->addWidget(tree);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(pathLabel);
    pathRow->addWidget(path);
    layout->addLayout(pathRow);
    layout->addWidget(buttons);
    dialog.resize(360, 400);

    if (dialog.exec() != QDialog::Accepted)
        return false;
    const QString picked = folderOf(path->text());
    if (picked.isEmpty())
        return false;
    folder = QDir::toNativeSeparators(picked);
    return true;
}

} // namespace platform
