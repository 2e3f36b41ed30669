#pragma once
// The folder chooser: an instruction text above a folder tree; only folders can be confirmed.

#include <QAbstractItemModel>
#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace platform {

// The chooser's own words, and where it opens.
struct FolderChooserOptions {
    QString title = QStringLiteral("Browse for Folder");
    QString newFolderButton = QStringLiteral("&Make New Folder");
    QString newFolderName = QStringLiteral("New Folder");
    QString folderLabel = QStringLiteral("&Folder:");
    // A folder to show opened, in view and chosen; when empty or gone, the home folder, opened
    // and in view with nothing chosen.
    QString openAt;
};

// The file system's folders as a tree, each folder read when it is first opened. Only the
// folders' entries are looked at (a file's type comes with its entry), so that thousands of files
// beside them cost no more than reading their names once; nothing is watched afterwards.
// Hidden folders are left out; links to folders are shown as folders.
class FolderTreeModel : public QAbstractItemModel {
public:
    explicit FolderTreeModel(QObject* parent = nullptr);
    ~FolderTreeModel() override;

    // The row of an absolute folder path, reading the folders on the way; invalid when it is no
    // folder the tree shows.
    QModelIndex index(const QString& path);
    QString filePath(const QModelIndex& index) const;
    // Makes `name` in `parent` and gives its row; invalid when it could not be made.
    QModelIndex mkdir(const QModelIndex& parent, const QString& name);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Renames the folder in place; never over another entry.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    struct Node; // one folder; only the model's own code looks inside

private:
    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOf(const Node* node) const;
    QByteArray pathOf(const Node* node) const;
    void list(Node* node);
    int rowFor(const Node* parent, const QString& shown) const;

    std::unique_ptr<Node> top_; // holds the one row "/"
};

// With an empty root the whole file system is offered; with an empty `folder` nothing is
// preselected. A folder is chosen in the tree or typed as a path. On confirm `folder` holds the
// chosen folder's full path ("/" for the root, other folders without a trailing separator).
bool SelectDirectory(const QString& caption, const QString& root, QString& folder,
                     const FolderChooserOptions& options = {});

} // namespace platform
