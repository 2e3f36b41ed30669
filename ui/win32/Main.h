#pragma once
// The main window on Windows: the split page, the join page, the menu bar and the status bar,
// drawn with the Windows API itself; a view over the window's rules, its pages' actions taken
// from them (window_rules::PageView), as the Qt window is.

#include "texts/texts.h"
#include "ui/action_runner.h"
#include "ui/control_texts.h"
#include "ui/page_actions.h"
#include "ui/win32/action_host.h"
#include "ui/win32/controls.h"
#include "ui/win32/message_loop.h"
#include "ui/win32/owner_drawn_menu.h"
#include "ui/win32/speed_button.h"

#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ProgressWindow;

class TMainf : private window_rules::PageView {
public:
    // The menu's commands, as WM_COMMAND carries them.
    enum Command : int {
        E1 = 200,
        English1,
        S1,
        Contents1,
        Feedback1,
        HomePage1,
        About1,
    };

    // Builds the window, hidden, with English applied.
    TMainf();
    ~TMainf();
    TMainf(const TMainf&) = delete;
    TMainf& operator=(const TMainf&) = delete;

    // The language methods: write one column of the text table into every target.
    void en();
    void cn();

    // Hooks the status bar to the hint of the control under the pointer.
    void FormCreate();
    // The first show centres the window on the desktop.
    void Show(int showCommand = SW_SHOWNORMAL);

    // A file that arrived from the desktop (dropped, or named on the command line) fills the
    // fields of its page as that page's picker would; a piece opens the join page.
    void OpenArrivedFile(const std::string& path);
    // The file named on the window program's command line (empty: none), made absolute now:
    // the working directory moves with the file-open dialog.
    void OpenCommandLine(const std::string& file);

    // True while a split or a join runs on the worker.
    bool ActionRunning() const;
    // Test seam: runs on the worker after each progress report, to make an action slow.
    std::function<void()> AfterProgressForTests;
    // The program ends when the window is destroyed (tests make several windows in turn).
    bool EndsProgram = true;

    // The language applied last: "EN" or "CN" (empty before the first), and its filters.
    std::string LangCode() const;
    std::string AllFilesFilter() const;
    std::string FirstPieceFilter() const;
    // The hint of a speed button in the current language; the status bar shows its long part.
    std::wstring HintOf(HWND button) const;
    // The hint panel 0 shows now.
    const std::wstring& CurrentHint() const { return currentHint_; }
    ProgressWindow* Progress() const { return progressWindow_.get(); }
    const win32_ui::Dpi& Scale() const { return dpi_; }

    HWND Handle() const { return window_; }
    std::int32_t PieceSize = 0;
    // The controls, by the names the layout gives them.
    HWND Panel1 = nullptr, PageControl1 = nullptr, TabSheet1 = nullptr, TabSheet2 = nullptr;
    HWND Label1 = nullptr, Label2 = nullptr, Label3 = nullptr, Label4 = nullptr, Label10 = nullptr;
    HWND Edit1 = nullptr, Edit2 = nullptr, Edit3 = nullptr, Edit4 = nullptr;
    HWND SpeedButton1 = nullptr, SpeedButton2 = nullptr, SpeedButton3 = nullptr,
         SpeedButton4 = nullptr, SpeedButton5 = nullptr;
    HWND StatusBar1 = nullptr;
    HMENU MainMenu1 = nullptr;
    HIMAGELIST ImageList1 = nullptr;
    // The menu's images drawn at 32 pixels, side by side, for screens of 120 dpi and more.
    HBITMAP LargeMenuImages = nullptr;
    // The pixels of the drawing the window shows at its dpi (16, or 32 from 120 dpi up) of the
    // glyphs and the menu's images, and the glyph bitmap it draws `button` from.
    int ImagePixels() const;
    HBITMAP GlyphShown(HWND button) const;

    // The active page: 0 split, 1 join.
    int ActivePage() const;
    void SetActivePage(int page);
    // A menu item's caption as the menu draws it ("&Exit").
    std::wstring MenuCaption(int command) const;
    // The menu bar's captions ("&File", "&Language", "&Help").
    std::wstring MenuBarCaption(int index) const;

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK panelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    // WM_COMMAND, WM_DRAWITEM and colours of the pages' controls, as the window's own.
    bool handleChildMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    bool takeKeys(MSG& message);

    void createControls();
    HWND createSpeedButton(HWND page, int id, int glyph, void (TMainf::*click)());
    void createMenu();
    void layOut();
    void layOutFrame();
    void applyFonts();
    void applyLanguage(texts::Language language);
    // A text of the table set where `control` shows it, and how each kind of control takes one.
    void setControlText(window_rules::Control control, const char* utf8);
    void setMenuBarCaption(int index, const char* utf8);
    void setMenuCaption(int command, const char* utf8);
    void setTabCaption(int index, const char* utf8);
    void setText(HWND window, const char* utf8);
    void setHint(HWND button, const char* hint);
    void sizeLabel(HWND label);
    const win32_ui::SpeedButton* speedButton(HWND window) const;
    win32_ui::SpeedButton* speedButton(HWND window);
    // The hint goes when the pointer has left every speed button.
    void pointerLeftSpeedButton();
    void setCurrentHint(const std::wstring& hint);
    void ShowHint();
    // The control that had the keyboard before the window lost it, or the page's first field.
    void restoreFocus();
    void takeDrop(HDROP drop);

    void command(int id, int code);
    // Runs a handler; an exception it lets out is shown in the application's error box.
    void runHandler(void (TMainf::*handler)());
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

    // The page's view for the pages' actions (window_rules::PageView).
    HWND editOf(window_rules::Field field) const;
    window_rules::FieldName NameIn(window_rules::Field field) override;
    std::string TextIn(window_rules::Field field) override;
    void ShowMessage(const std::string& message) override;
    bool AskYesNo(const std::string& question) override;
    bool RunInBackground(const std::string& doing, window_rules::ActionRunner::Work work) override;
    void Focus(window_rules::Field field) override;
    void Clear(window_rules::Field field) override;

    void setFieldName(HWND field, const std::string& bytes);
    // The file-open dialog over `filter` ("description|pattern|..."), opening at the folder of
    // the name in `field`; the whole path picked, or nothing.
    std::optional<std::wstring> pickFile(const std::string& filter, HWND field);
    void openProgressWindow();

    HWND window_ = nullptr;
    win32_ui::Dpi dpi_;
    win32_ui::Font font_;       // 宋体, GB2312, 12 px: labels, tabs, fields
    win32_ui::Font statusFont_; // the system's
    HACCEL accelerators_ = nullptr;
    win32_ui::OwnerDrawnMenu menu_;                                    // MainMenu1's items
    std::vector<std::unique_ptr<win32_ui::SpeedButton>> speedButtons_; // SpeedButton1 to 5
    std::wstring currentHint_;
    bool hintHooked_ = false;
    const texts::TextColumn* texts_ = nullptr;
    std::optional<texts::Language> language_;
    Win32ActionHost host_;
    std::unique_ptr<window_rules::ActionRunner> action_;
    std::unique_ptr<ProgressWindow> progressWindow_;
    std::string progressDoing_;
    bool closing_ = false; // the window was closed while an action ran
    bool shownOnce_ = false;
    HWND focusBeforeLeaving_ = nullptr;
    std::unique_ptr<win32_ui::FilterRegistration> keys_;
};
