#pragma once
// The main window: the split page, the join page, the menu bar and the status bar; a view over
// the window's rules, its pages' actions taken from them (window_rules::PageView).

#include "platform/qt/open_dialog.h"
#include "texts/texts.h"
#include "ui/action_runner.h"
#include "ui/control_texts.h"
#include "ui/page_actions.h"
#include "ui/qt/action_host.h"
#include "ui/qt/image_list.h"
#include "ui_Mainf.h"

#include <QLabel>
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class ProgressWindow;

class TMainf : public QMainWindow, public Ui::Mainf, private window_rules::PageView {
public:
    explicit TMainf(QWidget* parent = nullptr);
    ~TMainf() override;

    // The language methods: write one column of the text table into every target.
    void en();
    void cn();

    // Hooks the status bar to the application's hint event.
    void FormCreate();

    // A file that arrived from the desktop (dropped, or named on the command line) fills the
    // fields of its page as that page's picker would; a piece opens the join page. By its
    // bytes, which the fields keep while they show the name unchanged.
    void OpenArrivedFile(const std::string& path);
    // The file named on the window program's command line (empty: none), made absolute now:
    // the working directory moves with the file-open dialog.
    void OpenCommandLine(const std::string& file);

    // True while a split or a join runs on the worker.
    bool ActionRunning() const;
    // Test seam: runs on the worker after each progress report, to make an action slow.
    std::function<void()> AfterProgressForTests;

    // The language applied last: "EN" or "CN" (empty before the first), and its filters.
    QString LangCode() const;
    QString AllFilesFilter() const;
    QString FirstPieceFilter() const;

    std::int32_t PieceSize = 0;
    platform::OpenDialog OpenDialog1;
    ImageList ImageList1;
    QLabel* StatusPanel0 = nullptr; // the current hint
    QLabel* StatusPanel1 = nullptr; // the maker's home page

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowHint();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();
    void E1Click();
    void English1Click();
    void S1Click();
    void Contents1Click();
    void Feedback1Click();
    void Label8Click();
    void About1Click();

    // The page's view for the pages' actions (window_rules::PageView); the progress window
    // opens once the work has run half a second.
    QLineEdit* editOf(window_rules::Field field) const;
    window_rules::FieldName NameIn(window_rules::Field field) override;
    std::string TextIn(window_rules::Field field) override;
    void ShowMessage(const std::string& message) override;
    bool AskYesNo(const std::string& question) override;
    bool RunInBackground(const std::string& doing, window_rules::ActionRunner::Work work) override;
    void Focus(window_rules::Field field) override;
    void Clear(window_rules::Field field) override;
    void openProgressWindow();
    void updateProgressWindow(const window_rules::ActionProgress& progress, std::int64_t elapsedMs);
    // Handles a drag of files for the whole window; true when it was one.
    bool takeDrag(QDropEvent* event);
    void centreOnScreen();
    void recentreForFrame();
    void applyLanguage(texts::Language language);
    // The control that shows a text of the table, and that text set as its kind shows one.
    QObject* controlOf(window_rules::Control control);
    void setControlText(window_rules::Control control, const QString& text);
    void buildStatusBar();
    void connectHandlers();
    void setUpKeyboard();

    const texts::TextColumn* texts_ = nullptr; // the column last applied (none before the first)
    std::optional<texts::Language> language_;
    QtActionHost host_; // before the action, which it outlives
    std::unique_ptr<window_rules::ActionRunner> action_;
    ProgressWindow* progressWindow_ = nullptr;
    std::string progressDoing_; // the progress window's first line
    bool closing_ = false;      // the window is closing while an action ends
    bool shownOnce_ = false;
    bool centring_ = false;   // shortly after the first show, until the frame is known
    QSize centredDecoration_; // frame minus client size the window was last centred by
};
