/*
 * Builds a folder tree that is read only as it is opened, for a modal folder chooser.
 * FolderTreeModel keeps an invisible top node whose single child is the "/" row. Each Node owns
 * its children, kept sorted by ShownBefore, and records its own row, so model indexes carry Node
 * pointers and parents are found without searching. A folder's subfolders are read through
 * ListSubfolders the first time Qt fetches more for it or a path through it is looked up; folders
 * found later by path, made or renamed are placed at their sorted row. SelectDirectory connects
 * the model to a tree view, a path field and OK, Cancel and new-folder buttons, and hands back the
 * folder only if it still exists.
 */
#include "platform/qt/folder_chooser.h"

#include "platform/file_functions.h"

#include <QApplication>
#include <QCollator>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

namespace platform {

struct FolderTreeModel::Node {
    QByteArray name; // as the file system holds it; "/" for the root
    // The decoded name, used for display and ordering; the byte name is what gets joined into
    // paths.
    QString shown;
    Node* parent = nullptr;
    // Its index in parent->children. Renumber must run after any insert or erase, or createIndex
    // and parent() give wrong rows.
    int row = 0;
    bool listed = false; // its subfolders have been read
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// The next run of `text` from `at`: all digits or none.
QStringView RunAt(const QString& text, qsizetype at) {
    // Precondition: at < text.size(). Example: in "gamma 10", a run from 0 gives "gamma " and a
    // run from 6 gives "10".
    const bool digits = text[at].isDigit();
    qsizetype end = at;
    while (end < text.size() && text[end].isDigit() == digits)
        ++end;
    return QStringView(text).mid(at, end - at);
}

// Numbers by value: fewer digits (leading zeros aside) is less.
int CompareNumbers(QStringView a, QStringView b) {
    // Strips leading zeros but keeps one digit, so "007" becomes "7" and "000" becomes "0". A
    // longer run is then the bigger number, and runs of equal length compare digit by digit; "9"
    // sorts before "10" by length.
    const auto significant = [](QStringView digits) {
        while (digits.size() > 1 && digits.front() == QLatin1Char('0'))
            digits = digits.mid(1);
        return digits;
    };
    const QStringView x = significant(a), y = significant(b);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

// Names as people read them: case aside, numbers by value, whatever the locale's collation can
// do ("gamma 9" before "gamma 10"); the bytes settle what is left.
bool ShownBefore(const QString& a, const QByteArray& aName, const QString& b,
                 const QByteArray& bName) {
    // Built once, on first use, and shared by every later comparison.
    static const QCollator order = [] {
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        return collator;
    }();
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QStringView x = RunAt(a, i), y = RunAt(b, j);
        // Two runs compare as numbers only when both are digits; a digit run against text goes to
        // the collator.
        const bool numbers = x.front().isDigit() && y.front().isDigit();
        const int compared = numbers ? CompareNumbers(x, y) : order.compare(x, y);
        if (compared != 0)
            return compared < 0;
        i += x.size();
        j += y.size();
    }
    // All runs matched but one name ran out: the shorter one comes first, e.g. "gamma" before
    // "gamma 2".
    if (i < a.size() || j < b.size())
        return j < b.size();
    // Names equal up to here, such as "Docs" and "docs" or "7" and "007", are ordered by their
    // bytes. This keeps the order strict, so lower_bound finds a single place.
    return aName < bName;
}

bool IsFolder(const QByteArray& path) {
    return platform::IsFolder(path.toStdString());
}

QByteArray Joined(const QByteArray& folder, const QByteArray& name) {
    // "/" plus "usr" gives "/usr"; "/usr" plus "lib" gives "/usr/lib".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The path typed or picked, made whole; empty when it names no folder.
QString folderOf(const QString& typed) {
    if (typed.isEmpty())
        return {};
    // Relative text is resolved against the current directory, so "src" means that folder below
    // it.
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(typed));
    return QFileInfo(path).isDir() ? path : QString();
}

// A name for a new folder in `parent` that nothing has yet: "New Folder", "New Folder (2)", ...
QString freeName(const QString& parent, const QString& name) {
    QString candidate = name;
    // Any existing entry, file or folder, blocks a name; the numbering starts at 2.
    for (int n = 2; QFileInfo::exists(QDir(parent).filePath(candidate)); ++n)
        candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
    return candidate;
}

std::unique_ptr<FolderTreeModel::Node> NewNode(const QByteArray& name,
                                               FolderTreeModel::Node* parent) {
    auto node = std::make_unique<FolderTreeModel::Node>();
    node->name = name;
    node->shown = QFile::decodeName(name);
    node->parent = parent;
    return node;
}

void Renumber(FolderTreeModel::Node* parent) {
    for (int row = 0; row < int(parent->children.size()); ++row)
        parent->children[size_t(row)]->row = row;
}

} // namespace

// top_ is the invisible parent of "/". It is marked listed so Qt never asks to read it.
FolderTreeModel::FolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), top_(NewNode({}, nullptr)) {
    top_->listed = true;
    top_->children.push_back(NewNode("/", top_.get()));
}

FolderTreeModel::~FolderTreeModel() = default;

FolderTreeModel::Node* FolderTreeModel::nodeOf(const QModelIndex& index) const {
    // An invalid index stands for top_, so Qt's top level is the single "/" row.
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : top_.get();
}

QModelIndex FolderTreeModel::indexOf(const Node* node) const {
    return node == top_.get() ? QModelIndex() : createIndex(node->row, 0, const_cast<Node*>(node));
}

QByteArray FolderTreeModel::pathOf(const Node* node) const {
    // Recurses up to the "/" node, whose name is already its whole path.
    return node->parent == top_.get() ? node->name : Joined(pathOf(node->parent), node->name);
}

int FolderTreeModel::rowFor(const Node* parent, const QString& shown) const {
    const QByteArray name = QFile::encodeName(shown);
    // The children must already be sorted by ShownBefore. Ties are broken by the encoded byte
    // name, the same way list sorts them.
    const auto at = std::lower_bound(parent->children.begin(), parent->children.end(), shown,
                                     [&name](const std::unique_ptr<Node>& child, const QString& s) {
                                         return ShownBefore(child->shown, child->name, s, name);
                                     });
    return int(at - parent->children.begin());
}

void FolderTreeModel::list(Node* node) {
    std::vector<std::unique_ptr<Node>> found;
    // A folder that cannot be read is treated as empty, so after this it shows no expander.
    if (const auto names = platform::ListSubfolders(pathOf(node).toStdString()))
        for (const std::string& name : *names)
            found.push_back(NewNode(QByteArray::fromStdString(name), node));
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return ShownBefore(a->shown, a->name, b->shown, b->name);
    });
    // Set before the empty check, so an empty folder is never read again.
    node->listed = true;
    if (found.empty())
        return;
    beginInsertRows(indexOf(node), 0, int(found.size()) - 1);
    node->children = std::move(found);
    Renumber(node);
    endInsertRows();
}

QModelIndex FolderTreeModel::index(const QString& path) {
    if (!QDir::isAbsolutePath(path))
        return {};
    // The walk starts at "/". cleanPath and SkipEmptyParts turn "/usr//lib/" into the parts usr
    // and lib, and turn "/" into no parts, which returns the root row.
    Node* node = top_->children.front().get();
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        // Each folder on the way is read first, so its children are complete and sorted before any
        // name is searched or inserted.
        if (!node->listed)
            list(node);
        const QByteArray name = QFile::encodeName(part);
        const auto child = std::find_if(node->children.begin(), node->children.end(),
                                        [&name](const auto& c) { return c->name == name; });
        if (child != node->children.end()) {
            node = child->get();
            continue;
        }
        // A hidden folder, or one made since the folder was read: shown once asked for.
        if (!IsFolder(Joined(pathOf(node), name)))
            return {};
        // Placed at its sorted row rather than appended, so rowFor and later lookups stay correct.
        const int row = rowFor(node, part);
        beginInsertRows(indexOf(node), row, row);
        node->children.insert(node->children.begin() + row, NewNode(name, node));
        Renumber(node);
        endInsertRows();
        node = node->children[size_t(row)].get();
    }
    return indexOf(node);
}

QString FolderTreeModel::filePath(const QModelIndex& index) const {
    return index.isValid() ? QFile::decodeName(pathOf(nodeOf(index))) : QString();
}

QModelIndex FolderTreeModel::mkdir(const QModelIndex& parent, const QString& name) {
    // A name containing "/" would reach below parent instead of naming a folder directly in it.
    if (!parent.isValid() || name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    const QByteArray path = Joined(pathOf(nodeOf(parent)), QFile::encodeName(name));
    if (!platform::MakeFolder(path.toStdString()))
        return {};
    // Looking the new folder up by path inserts its row, or lists the parent if that has not
    // happened yet.
    return index(QFile::decodeName(path));
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    // Only column 0 exists; any other column or an out-of-range row gives an invalid index.
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    return child.isValid() ? indexOf(nodeOf(child)->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    return parent.column() > 0 ? 0 : int(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    const Node* node = nodeOf(parent);
    // An unread folder claims children so the view offers to open it; once read, only real
    // subfolders count.
    return !node->listed || !node->children.empty();
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
    return !nodeOf(parent)->listed;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent) {
    if (Node* node = nodeOf(parent); !node->listed)
        list(node);
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return nodeOf(index)->shown;
    if (role == Qt::DecorationRole)
        return QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    return {};
}

bool FolderTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    Node* node = nodeOf(index);
    const QString shown = value.toString();
    // The "/" row, empty names, names containing "/", "." and "..", and an unchanged name are all
    // refused before the disk is touched.
    if (!index.isValid() || role != Qt::EditRole || node->parent == top_.get() || shown.isEmpty() ||
        shown.contains(QLatin1Char('/')) || shown == QLatin1String(".") ||
        shown == QLatin1String("..") || shown == node->shown)
        return false;
    const QByteArray name = QFile::encodeName(shown);
    const QByteArray folder = pathOf(node->parent);
    const QByteArray from = Joined(folder, node->name), to = Joined(folder, name);
    // Never over another folder of that name.
    if (!platform::RenameNoReplace(from.toStdString(), to.toStdString()))
        return false;
    // Only after the rename on disk succeeds; node->row is still the old row at this point.
    node->name = name;
    node->shown = QFile::decodeName(name);
    // Its new place among the others, counted without it.
    Node* parent = node->parent;
    std::unique_ptr<Node> moved = std::move(parent->children[size_t(node->row)]);
    parent->children.erase(parent->children.begin() + node->row);
    const int toRow = rowFor(parent, node->shown);
    // Put back at its old row at once, so the children stay whole until Qt is told of the move.
    parent->children.insert(parent->children.begin() + node->row, std::move(moved));
    const int fromRow = node->row;
    // Qt's destination counts rows as they were before the move. Example: rows a,b,c,d with b (row
    // 1) renamed to "zz": without b, toRow is 3, so before is 4 and the result is a,c,d,b. A
    // destination of fromRow or fromRow+1 means the row stays put, and no move is announced.
    const int before = toRow >= fromRow ? toRow + 1 : toRow;
    if (before != fromRow && before != fromRow + 1) {
        beginMoveRows(indexOf(parent), fromRow, fromRow, indexOf(parent), before);
        std::unique_ptr<Node> taken = std::move(parent->children[size_t(fromRow)]);
        parent->children.erase(parent->children.begin() + fromRow);
        // The erase shifts later rows down, so toRow, counted without the node, is now the right
        // index.
        parent->children.insert(parent->children.begin() + toRow, std::move(taken));
        Renumber(parent);
        endMoveRows();
    }
    const QModelIndex renamed = indexOf(node);
    // Sent even when the row did not move, so views redraw the new name and the chooser's path
    // field follows it.
    emit dataChanged(renamed, renamed);
    return true;
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (nodeOf(index)->parent != top_.get())
        flags |= Qt::ItemIsEditable; // the root cannot be renamed
    return flags;
}

bool SelectDirectory(const QString& caption, const QString& root, QString& folder,
                     const FolderChooserOptions& options) {
    // Parented to the active window; ApplicationModal blocks every other window while it runs.
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("FolderChooser"));
    dialog.setWindowTitle(options.title);
    dialog.setWindowModality(Qt::ApplicationModal);

    auto* instruction = new QLabel(caption, &dialog);
    instruction->setObjectName(QStringLiteral("Instruction"));
    instruction->setWordWrap(true);

    auto* model = new FolderTreeModel(&dialog);

    auto* tree = new QTreeView(&dialog);
    tree->setObjectName(QStringLiteral("FolderTree"));
    tree->setModel(model);
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::EditKeyPressed); // a new folder is named in place
    if (!root.isEmpty())
        tree->setRootIndex(model->index(QDir::cleanPath(QFileInfo(root).absoluteFilePath())));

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
        // setCurrentIndex also selects the row, so chosen() reports it.
        tree->setCurrentIndex(model->index(folder));
    } else {
        // Start from the given folder, opened, in view and chosen, so that OK takes it at once;
        // without one, from the user's home, opened and in view with nothing chosen.
        const bool given = QFileInfo(options.openAt).isDir();
        QModelIndex at =
            model->index(given ? QDir::cleanPath(QFileInfo(options.openAt).absoluteFilePath())
                               : QDir::homePath());
        // Falls back to "/" when the start folder cannot be reached through the tree.
        if (!at.isValid())
            at = model->index(QDir::rootPath());
        // Expands every ancestor up to "/" so the start row is visible.
        for (QModelIndex index = at; index.isValid(); index = index.parent())
            tree->expand(index);
        if (given)
            tree->setCurrentIndex(at);
        else
            tree->selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
        // Once the dialog has its size.
        const QPersistentModelIndex start = at;
        // A persistent index keeps pointing at the same row even if rows are inserted before it.
        QTimer::singleShot(
            0, tree, [tree, start] { tree->scrollTo(start, QAbstractItemView::PositionAtTop); });
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    auto* newFolder = buttons->addButton(options.newFolderButton, QDialogButtonBox::ActionRole);
    newFolder->setObjectName(QStringLiteral("NewFolder"));
    // With auto-default off, focusing this button does not make Enter press it instead of OK.
    newFolder->setAutoDefault(false);
    if (chosen().isValid())
        path->setText(model->filePath(chosen()));
    // OK is enabled only while the field names an existing folder, whether typed or filled in from
    // the tree.
    ok->setEnabled(!folderOf(path->text()).isEmpty());
    QObject::connect(path, &QLineEdit::textChanged,
                     [ok](const QString& typed) { ok->setEnabled(!folderOf(typed).isEmpty()); });
    const auto showChosen = [path, model, chosen] {
        if (chosen().isValid())
            path->setText(QDir::toNativeSeparators(model->filePath(chosen())));
    };
    QObject::connect(tree->selectionModel(), &QItemSelectionModel::selectionChanged, showChosen);
    QObject::connect(model, &QAbstractItemModel::dataChanged, showChosen); // renamed
    // Captures by reference; the locals stay alive because the dialog's exec runs inside this
    // function.
    QObject::connect(newFolder, &QPushButton::clicked, [&] {
        // In the folder selected, else the one the tree opened at.
        QModelIndex parent = chosen().isValid() ? chosen() : tree->currentIndex();
        if (!parent.isValid())
            parent = model->index(QDir::homePath());
        const QString parentPath = model->filePath(parent);
        // The folder is made on disk at once. Its row then opens for editing, and renaming it goes
        // through setData, which renames the folder on disk.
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
    // Checked again because the folder may be gone by now; relative text is resolved against the
    // current directory.
    const QString picked = folderOf(path->text());
    if (picked.isEmpty())
        return false;
    folder = QDir::toNativeSeparators(picked);
    return true;
}

} // namespace platform
