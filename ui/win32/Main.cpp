#include "ui/win32/Main.h"

#include "platform/error_text.h"
#include "resource_ids.h"
#include "ui/control_texts.h"
#include "ui/help_documents.h"
#include "ui/language_facts.h"
#include "ui/maker.h"
#include "ui/page_rules.h"
#include "ui/win32/about.h"
#include "ui/win32/application_title.h"
#include "ui/win32/field_text.h"
#include "ui/win32/message_box.h"
#include "ui/win32/progress_window.h"
#include "ui/win32/shell.h"
#include "ui_places.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

const wchar_t* const MainClass = L"TMainf";
const wchar_t* const PanelClass = L"TPanel";
const wchar_t* const PageClass = L"TTabSheet";

// The controls' numbers, as their WM_COMMAND carries them.
enum ControlId : int {
    IdSpeedButton1 = 101,
    IdSpeedButton2,
    IdSpeedButton3,
    IdSpeedButton4,
    IdSpeedButton5,
    IdEdit1 = 111,
    IdEdit2,
    IdEdit3,
    IdEdit4,
};

// The layout at 96 dpi, relative to the parent: the pages' places are the layout file's, the
// frame's as the platform's form lays it out (a menu bar above, the status bar below).
namespace places = ui_places::Mainf;
constexpr int ClientWidth = places::Form.width;
constexpr int PanelHeight = 158;
constexpr int StatusBarHeight = 19;
constexpr int PanelBorder = 6; // inside the bevel of one pixel
constexpr int TabWidth = 66;
constexpr int HintPanelWidth = 136;
constexpr int LabelHeight = 12;

// A page's controls by their member and place; labels take the width of their text.
struct Placed {
    HWND TMainf::*control;
    win32_ui::Place place;
};
constexpr Placed PagePlaces[] = {
    {&TMainf::Label1, places::Label1},
    {&TMainf::Edit1, places::Edit1},
    {&TMainf::SpeedButton1, places::SpeedButton1},
    {&TMainf::Label2, places::Label2},
    {&TMainf::Edit4, places::Edit4},
    {&TMainf::Label10, places::Label10},
    {&TMainf::SpeedButton2, places::SpeedButton2},
    {&TMainf::Label3, places::Label3},
    {&TMainf::Edit2, places::Edit2},
    {&TMainf::SpeedButton3, places::SpeedButton3},
    {&TMainf::Label4, places::Label4},
    {&TMainf::Edit3, places::Edit3},
    {&TMainf::SpeedButton4, places::SpeedButton4},
    {&TMainf::SpeedButton5, places::SpeedButton5},
};

HINSTANCE instance() {
    return ::GetModuleHandleW(nullptr);
}

// The window's own classes, on the face colour.
void registerClass(const wchar_t* name, WNDPROC procedure, HICON icon = nullptr,
                   HICON smallIcon = nullptr) {
    win32_ui::RegisterWindowClass(
        {name, procedure, CS_DBLCLKS,
         reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)), icon, smallIcon});
}

std::vector<win32_ui::OwnerDrawnMenu::Item> menuItems() {
    return {
        {TMainf::E1, L"", 0, L""},
        {TMainf::English1, L"&English", 2, L""},
        {TMainf::S1, L"简体中文(&S)", 1, L""},
        {TMainf::Contents1, L"", -1, L"F1"},
        {TMainf::Feedback1, L"", 3, L""},
        {TMainf::HomePage1, L"", 4, L""},
        {TMainf::About1, L"", -1, L""},
    };
}

// A filter of the table ("description|pattern|...") as the file dialog takes it.
std::wstring dialogFilter(const std::string& filter) {
    std::wstring wide = win32_ui::Wide(filter);
    for (wchar_t& character : wide)
        if (character == L'|')
            character = L'\0';
    wide.push_back(L'\0');
    return wide;
}

// The folder chooser's state: where it opens (UTF-16, empty for nowhere in particular) and a
// whole path typed into its field when OK was pressed.
struct FolderChooserState {
    std::wstring start;
    std::wstring typed;
};

// The shell's id of the chooser's path field (the same in Windows and Wine).
constexpr int FolderChooserPathField = 0x3745;

// A whole path typed into the field names the folder chosen, as Windows takes it: caught before
// the dialog's own OK, for a shell that reads only the tree (Wine's).
LRESULT CALLBACK folderChooserOk(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                 DWORD_PTR data) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK) {
        auto* state = reinterpret_cast<FolderChooserState*>(data);
        std::wstring typed = win32_ui::WindowText(::GetDlgItem(dialog, FolderChooserPathField));
        typed.erase(0, typed.find_first_not_of(L" \t"));
        typed.erase(typed.find_last_not_of(L" \t") + 1);
        while (typed.size() > 3 && typed.back() == L'\\') // a folder as the tree gives it
            typed.pop_back();
        const bool whole = (typed.size() >= 3 && typed[1] == L':' && typed[2] == L'\\') ||
                           typed.rfind(L"\\\\", 0) == 0;
        const DWORD attributes =
            whole ? ::GetFileAttributesW(typed.c_str()) : INVALID_FILE_ATTRIBUTES;
        state->typed =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                ? typed
                : std::wstring();
    } else if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(dialog, &folderChooserOk, 1);
    }
    return ::DefSubclassProc(dialog, message, wParam, lParam);
}

// The folder chooser opens at its start, where there is one; a typed path that names no folder
// keeps it open, to be typed again or picked in the tree.
int CALLBACK folderChooserStarted(HWND dialog, UINT message, LPARAM, LPARAM data) {
    auto* state = reinterpret_cast<FolderChooserState*>(data);
    if (message == BFFM_INITIALIZED) {
        if (!state->start.empty())
            ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE,
                           reinterpret_cast<LPARAM>(state->start.c_str()));
        ::SetWindowSubclass(dialog, &folderChooserOk, 1, reinterpret_cast<DWORD_PTR>(state));
    }
    return message == BFFM_VALIDATEFAILEDW ? 1 : 0;
}

} // namespace

// Construction ---------------------------------------------------------------------------------

TMainf::TMainf() : menu_(menuItems()) {
    static const bool registered = [] {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES |
                                                           ICC_PROGRESS_CLASS |
                                                           ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
        registerClass(
            MainClass, &windowProc, ::LoadIconW(instance(), MAKEINTRESOURCEW(KERBOLO_IDI_PROGRAM)),
            static_cast<HICON>(::LoadImageW(instance(), MAKEINTRESOURCEW(KERBOLO_IDI_PROGRAM),
                                            IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                            ::GetSystemMetrics(SM_CYSMICON), 0)));
        registerClass(PanelClass, &panelProc);
        registerClass(PageClass, &pageProc);
        return true;
    }();
    (void)registered;

    createMenu();
    // The ordinary resizable frame with the system menu, but no minimise or maximise button.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
    window_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, MainClass, L"", style, CW_USEDEFAULT,
                                CW_USEDEFAULT, 321, 232, nullptr, MainMenu1, instance(), this);
    dpi_ = win32_ui::DpiOf(window_);
    host_.SetBlockedWindow(window_);
    applyFonts();
    createControls();
    // F1 works from every control of the window, the edit fields included.
    ACCEL help{FVIRTKEY, VK_F1, static_cast<WORD>(Contents1)};
    accelerators_ = ::CreateAcceleratorTableW(&help, 1);
    keys_ = std::make_unique<win32_ui::FilterRegistration>(
        [this](MSG& message) { return takeKeys(message); });
    ::DragAcceptFiles(window_, TRUE);

    en();

    layOutFrame();
    layOut();
}

TMainf::~TMainf() {
    action_.reset(); // stops and waits for a worker still running
    progressWindow_.reset();
    keys_.reset();
    if (window_ && ::IsWindow(window_)) {
        EndsProgram = false;
        ::DestroyWindow(window_);
    }
    speedButtons_.clear();
    if (LargeMenuImages)
        ::DeleteObject(LargeMenuImages);
    if (ImageList1)
        ImageList_Destroy(ImageList1);
    if (accelerators_)
        ::DestroyAcceleratorTable(accelerators_);
}

void TMainf::createMenu() {
    MainMenu1 = ::CreateMenu();
    auto item = [this](HMENU menu, int command) { menu_.Append(menu, command); };
    HMENU file = ::CreatePopupMenu();
    item(file, E1);
    HMENU language = ::CreatePopupMenu();
    item(language, English1);
    item(language, S1);
    HMENU help = ::CreatePopupMenu();
    item(help, Contents1);
    item(help, Feedback1);
    item(help, HomePage1);
    ::AppendMenuW(help, MF_SEPARATOR, 0, nullptr); // N1
    item(help, About1);
    ::AppendMenuW(MainMenu1, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(file), L"");
    ::AppendMenuW(MainMenu1, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(language),
                  L"&Language");
    ::AppendMenuW(MainMenu1, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(help), L"");

    ImageList1 = ImageList_Create(16, 16, ILC_COLOR32, 5, 0);
    if (HBITMAP images =
            static_cast<HBITMAP>(::LoadImageW(instance(), MAKEINTRESOURCEW(KERBOLO_IDB_MENU_IMAGES),
                                              IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
        ImageList_Add(ImageList1, images, nullptr);
        ::DeleteObject(images);
    }
    LargeMenuImages = static_cast<HBITMAP>(
        ::LoadImageW(instance(), MAKEINTRESOURCEW(KERBOLO_IDB_MENU_IMAGES_LARGE), IMAGE_BITMAP, 0,
                     0, LR_CREATEDIBSECTION));
    menu_.SetImages(ImageList1, LargeMenuImages);
}

void TMainf::createControls() {
    auto child = [this](DWORD exStyle, const wchar_t* className, DWORD style, HWND parent,
                        int id = 0) {
        return ::CreateWindowExW(exStyle, className, L"", WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                 parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 instance(), this);
    };
    Panel1 = child(WS_EX_CONTROLPARENT, PanelClass, WS_CLIPCHILDREN, window_);
    // Tabs drawn as flat buttons of one width; the pages' controls come before the tabs in the
    // keyboard's order, so the tab control itself takes no focus.
    PageControl1 = child(WS_EX_CONTROLPARENT, WC_TABCONTROLW,
                         WS_CLIPCHILDREN | WS_CLIPSIBLINGS | TCS_BUTTONS | TCS_FLATBUTTONS |
                             TCS_FIXEDWIDTH | TCS_FOCUSNEVER,
                         Panel1);
    for (int page = 0; page < 2; ++page) {
        TCITEMW tab{};
        tab.mask = TCIF_TEXT;
        tab.pszText = const_cast<wchar_t*>(L"");
        ::SendMessageW(PageControl1, TCM_INSERTITEMW, static_cast<WPARAM>(page),
                       reinterpret_cast<LPARAM>(&tab));
    }
    TabSheet1 = child(WS_EX_CONTROLPARENT, PageClass, WS_CLIPSIBLINGS, PageControl1);
    TabSheet2 = ::CreateWindowExW(WS_EX_CONTROLPARENT, PageClass, L"", WS_CHILD | WS_CLIPSIBLINGS,
                                  0, 0, 0, 0, PageControl1, nullptr, instance(), this);

    // One line: a label takes the width of its text, and Chinese would break anywhere.
    auto label = [&](HWND page) {
        return child(0, L"STATIC", SS_LEFTNOWORDWRAP | SS_NOPREFIX, page);
    };
    auto edit = [&](HWND page, int id) {
        return child(WS_EX_CLIENTEDGE, L"EDIT", WS_TABSTOP | ES_AUTOHSCROLL, page, id);
    };
    // In the keyboard's order, which is the order of creation.
    Label1 = label(TabSheet1);
    Edit1 = edit(TabSheet1, IdEdit1);
    SpeedButton1 = createSpeedButton(TabSheet1, IdSpeedButton1, KERBOLO_IDB_GLYPH_BROWSE,
                                     &TMainf::SpeedButton1Click);
    Label2 = label(TabSheet1);
    Edit4 = edit(TabSheet1, IdEdit4);
    Label10 = label(TabSheet1);
    ::SetWindowTextW(Label10, L"KB");
    SpeedButton2 = createSpeedButton(TabSheet1, IdSpeedButton2, KERBOLO_IDB_GLYPH_CUT,
                                     &TMainf::SpeedButton2Click);
    Label3 = label(TabSheet2);
    Edit2 = edit(TabSheet2, IdEdit2);
    SpeedButton3 = createSpeedButton(TabSheet2, IdSpeedButton3, KERBOLO_IDB_GLYPH_FIRST_PIECE,
                                     &TMainf::SpeedButton3Click);
    Label4 = label(TabSheet2);
    Edit3 = edit(TabSheet2, IdEdit3);
    SpeedButton4 = createSpeedButton(TabSheet2, IdSpeedButton4, KERBOLO_IDB_GLYPH_SAVE,
                                     &TMainf::SpeedButton4Click);
    SpeedButton5 = createSpeedButton(TabSheet2, IdSpeedButton5, KERBOLO_IDB_GLYPH_JOIN,
                                     &TMainf::SpeedButton5Click);

    // Placed by the window (CCS_NORESIZE): the layout gives the bar its height.
    StatusBar1 =
        child(0, STATUSCLASSNAMEW, SBARS_SIZEGRIP | CCS_NORESIZE | CCS_NOPARENTALIGN, window_);
    for (HWND control :
         {Label1, Label2, Label3, Label4, Label10, Edit1, Edit2, Edit3, Edit4, PageControl1})
        win32_ui::SetFont(control, font_.get());
    win32_ui::SetFont(StatusBar1, statusFont_.get());
}

HWND TMainf::createSpeedButton(HWND page, int id, int glyph, void (TMainf::*click)()) {
    auto& button = speedButtons_.emplace_back(
        std::make_unique<win32_ui::SpeedButton>(page, id, glyph, glyph + KERBOLO_IDB_LARGE));
    button->OnClick = [this, click] { runHandler(click); };
    button->OnPointerMoved = [this, shown = button.get()] { setCurrentHint(shown->LongHint()); };
    button->OnPointerLeft = [this] { pointerLeftSpeedButton(); };
    return button->Handle();
}

void TMainf::applyFonts() {
    font_.reset(win32_ui::MakeFont({L"宋体", 12, GB2312_CHARSET}, dpi_));
    menu_.SetDpi(dpi_);
    statusFont_.reset(win32_ui::StatusFont(dpi_));
}

// The window's size from its client area: the panel and the status bar, below the menu bar.
void TMainf::layOutFrame() {
    const SIZE frame = win32_ui::FrameSize(window_, dpi_.px(ClientWidth),
                                           dpi_.px(PanelHeight + StatusBarHeight), true, dpi_);
    ::SetWindowPos(window_, nullptr, 0, 0, frame.cx, frame.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // A menu bar that wraps into two lines takes client height: the window grows by as much.
    RECT client{};
    ::GetClientRect(window_, &client);
    const int missing = dpi_.px(PanelHeight + StatusBarHeight) - client.bottom;
    if (missing > 0)
        ::SetWindowPos(window_, nullptr, 0, 0, frame.cx, frame.cy + missing,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TMainf::layOut() {
    RECT client{};
    ::GetClientRect(window_, &client);
    const int statusHeight = dpi_.px(StatusBarHeight);
    const int panelHeight = std::max(0, static_cast<int>(client.bottom) - statusHeight);
    ::MoveWindow(StatusBar1, 0, panelHeight, client.right, statusHeight, TRUE);
    int parts[] = {dpi_.px(HintPanelWidth), -1};
    ::SendMessageW(StatusBar1, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    // The parts made anew drop their texts: the hint and the maker's home page again.
    if (hintHooked_)
        ShowHint();
    ::SendMessageW(StatusBar1, SB_SETTEXTW, 1,
                   reinterpret_cast<LPARAM>(win32_ui::Wide(maker::HomePage()).c_str()));
    ::MoveWindow(Panel1, 0, 0, client.right, panelHeight, TRUE);
    const int inset = dpi_.px(PanelBorder + 1);
    ::MoveWindow(PageControl1, inset, inset,
                 std::max(0, static_cast<int>(client.right) - 2 * inset),
                 std::max(0, panelHeight - 2 * inset), TRUE);
    ::SendMessageW(PageControl1, TCM_SETITEMSIZE, 0, MAKELPARAM(dpi_.px(TabWidth), dpi_.px(18)));
    RECT display{};
    ::GetClientRect(PageControl1, &display);
    ::SendMessageW(PageControl1, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    for (HWND page : {TabSheet1, TabSheet2})
        ::MoveWindow(page, display.left, display.top, display.right - display.left,
                     display.bottom - display.top, TRUE);
    for (const Placed& placed : PagePlaces) {
        const RECT at = dpi_.rect(placed.place);
        ::MoveWindow(this->*placed.control, at.left, at.top, at.right - at.left, at.bottom - at.top,
                     TRUE);
    }
    for (HWND label : {Label1, Label2, Label3, Label4, Label10})
        sizeLabel(label);
}

// Labels size themselves to their text, so neither language is cut off.
void TMainf::sizeLabel(HWND label) {
    const SIZE extent = win32_ui::TextExtent(label, font_.get(), win32_ui::WindowText(label));
    ::SetWindowPos(label, nullptr, 0, 0, extent.cx, std::max<int>(extent.cy, dpi_.px(LabelHeight)),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Languages ------------------------------------------------------------------------------------

void TMainf::setMenuBarCaption(int index, const char* utf8) {
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    std::wstring text = win32_ui::Wide(utf8);
    info.dwTypeData = text.data();
    ::SetMenuItemInfoW(MainMenu1, static_cast<UINT>(index), TRUE, &info);
}

void TMainf::setMenuCaption(int command, const char* utf8) {
    menu_.SetCaption(command, win32_ui::Wide(utf8));
}

void TMainf::setTabCaption(int index, const char* utf8) {
    std::wstring text = win32_ui::Wide(utf8);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    ::SendMessageW(PageControl1, TCM_SETITEMW, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&item));
}

void TMainf::setText(HWND window, const char* utf8) {
    ::SetWindowTextW(window, win32_ui::Wide(utf8).c_str());
}

void TMainf::setHint(HWND button, const char* hint) {
    speedButton(button)->SetHint(hint);
}

void TMainf::setControlText(window_rules::Control control, const char* utf8) {
    using C = window_rules::Control;
    switch (control) {
    case C::Mainf:
        return setText(window_, utf8);
    case C::O1:
        return setMenuBarCaption(0, utf8);
    case C::Help1:
        return setMenuBarCaption(2, utf8);
    case C::TabSheet1:
        return setTabCaption(0, utf8);
    case C::TabSheet2:
        return setTabCaption(1, utf8);
    case C::Label1:
        return setText(Label1, utf8);
    case C::Label2:
        return setText(Label2, utf8);
    case C::Label3:
        return setText(Label3, utf8);
    case C::Label4:
        return setText(Label4, utf8);
    case C::SpeedButton1:
        return setHint(SpeedButton1, utf8);
    case C::SpeedButton2:
        return setHint(SpeedButton2, utf8);
    case C::SpeedButton3:
        return setHint(SpeedButton3, utf8);
    case C::SpeedButton4:
        return setHint(SpeedButton4, utf8);
    case C::SpeedButton5:
        return setHint(SpeedButton5, utf8);
    case C::E1:
        return setMenuCaption(E1, utf8);
    case C::About1:
        return setMenuCaption(About1, utf8);
    case C::Contents1:
        return setMenuCaption(Contents1, utf8);
    case C::Feedback1:
        return setMenuCaption(Feedback1, utf8);
    case C::HomePage1:
        return setMenuCaption(HomePage1, utf8);
    }
}

void TMainf::applyLanguage(texts::Language language) {
    const texts::TextColumn& column = window_rules::FactsOf(language).column;
    for (const window_rules::ControlText& each : window_rules::ControlTexts())
        setControlText(each.control, column.*each.text);
    texts_ = &column; // filters, messages and LangCode
    language_ = language;
    menu_.Remeasure(MainMenu1, window_);
    for (HWND label : {Label1, Label2, Label3, Label4})
        sizeLabel(label);
    // The hint under the pointer follows the language at once.
    for (const auto& button : speedButtons_)
        if (button->Hovered())
            setCurrentHint(button->LongHint());
}

void TMainf::en() {
    applyLanguage(texts::Language::English);
}
void TMainf::cn() {
    applyLanguage(texts::Language::Chinese);
}

std::string TMainf::LangCode() const {
    return texts_ ? texts_->LangCode : std::string();
}
std::string TMainf::AllFilesFilter() const {
    return texts_ ? texts_->AllFilesFilter : std::string();
}
std::string TMainf::FirstPieceFilter() const {
    return texts_ ? texts_->FirstPieceFilter : std::string();
}

std::wstring TMainf::HintOf(HWND button) const {
    const win32_ui::SpeedButton* each = speedButton(button);
    return each ? win32_ui::Wide(each->Hint()) : std::wstring();
}

std::wstring TMainf::MenuCaption(int command) const {
    return menu_.Caption(command);
}

std::wstring TMainf::MenuBarCaption(int index) const {
    wchar_t text[128] = {};
    ::GetMenuStringW(MainMenu1, static_cast<UINT>(index), text, 128, MF_BYPOSITION);
    return text;
}

// Showing --------------------------------------------------------------------------------------

void TMainf::FormCreate() {
    hintHooked_ = true;
}

void TMainf::Show(int showCommand) {
    if (!shownOnce_) {
        shownOnce_ = true;
        win32_ui::CentreOver(window_, nullptr);
    }
    ::ShowWindow(window_, showCommand);
    ::UpdateWindow(window_);
    ::SetFocus(ActivePage() == 0 ? Edit1 : Edit2);
}

void TMainf::restoreFocus() {
    HWND focus = focusBeforeLeaving_;
    if (!focus || !::IsWindow(focus) || !::IsWindowVisible(focus) || !::IsChild(window_, focus))
        focus = ActivePage() == 0 ? Edit1 : Edit2;
    ::SetFocus(focus);
}

int TMainf::ActivePage() const {
    return static_cast<int>(::SendMessageW(PageControl1, TCM_GETCURSEL, 0, 0));
}

void TMainf::SetActivePage(int page) {
    ::SendMessageW(PageControl1, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
    ::ShowWindow(page == 0 ? TabSheet1 : TabSheet2, SW_SHOW);
    ::ShowWindow(page == 0 ? TabSheet2 : TabSheet1, SW_HIDE);
    // The focus does not stay on a control now hidden.
    HWND focus = ::GetFocus();
    if (focus && !::IsWindowVisible(focus) && ::IsChild(window_, focus))
        ::SetFocus(page == 0 ? Edit1 : Edit2);
}

// Hints ----------------------------------------------------------------------------------------

void TMainf::setCurrentHint(const std::wstring& hint) {
    if (hint == currentHint_)
        return;
    currentHint_ = hint;
    if (hintHooked_)
        ShowHint();
}

void TMainf::ShowHint() {
    ::SendMessageW(StatusBar1, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(currentHint_.c_str()));
}

// Speed buttons --------------------------------------------------------------------------------

const win32_ui::SpeedButton* TMainf::speedButton(HWND window) const {
    for (const auto& button : speedButtons_)
        if (button->Handle() == window)
            return button.get();
    return nullptr;
}

win32_ui::SpeedButton* TMainf::speedButton(HWND window) {
    return const_cast<win32_ui::SpeedButton*>(std::as_const(*this).speedButton(window));
}

// A leave told late, once the pointer is on the next button, keeps that one's hint.
void TMainf::pointerLeftSpeedButton() {
    if (std::none_of(speedButtons_.begin(), speedButtons_.end(),
                     [](const auto& each) { return each->Hovered(); }))
        setCurrentHint(L"");
}

int TMainf::ImagePixels() const {
    return win32_ui::ImagePixelsAt(dpi_);
}

HBITMAP TMainf::GlyphShown(HWND window) const {
    const win32_ui::SpeedButton* button = speedButton(window);
    return button ? button->GlyphAt(dpi_) : nullptr;
}

// Messages -------------------------------------------------------------------------------------

LRESULT CALLBACK TMainf::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TMainf*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TMainf*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return ::DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

// The pages and the panel hand their controls' notifications to the window.
LRESULT CALLBACK TMainf::pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE)
        ::SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<TMainf*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    LRESULT result = 0;
    if (self && self->handleChildMessage(message, wParam, lParam, result))
        return result;
    return ::DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TMainf::panelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        // A lowered outer bevel.
        PAINTSTRUCT paint;
        HDC dc = ::BeginPaint(window, &paint);
        RECT client{};
        ::GetClientRect(window, &client);
        ::DrawEdge(dc, &client, BDR_SUNKENOUTER, BF_RECT);
        ::EndPaint(window, &paint);
        return 0;
    }
    if (message == WM_NOTIFY) {
        auto* self = reinterpret_cast<TMainf*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        if (self && header->hwndFrom == self->PageControl1 && header->code == TCN_SELCHANGE) {
            self->SetActivePage(self->ActivePage());
            return 0;
        }
    }
    return pageProc(window, message, wParam, lParam);
}

bool TMainf::handleChildMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    switch (message) {
    case WM_COMMAND:
        command(LOWORD(wParam), HIWORD(wParam));
        return true;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item.CtlType == ODT_BUTTON) {
            if (const win32_ui::SpeedButton* button = speedButton(item.hwndItem))
                button->Draw(item, dpi_);
        } else if (item.CtlType == ODT_MENU) {
            menu_.Draw(item);
        }
        result = TRUE;
        return true;
    }
    case WM_CTLCOLORSTATIC:
        ::SetBkColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNFACE));
        ::SetTextColor(reinterpret_cast<HDC>(wParam), ::GetSysColor(COLOR_BTNTEXT));
        result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        return true;
    default:
        return false;
    }
}

LRESULT TMainf::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (handleChildMessage(message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_MEASUREITEM: {
        auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
        if (item.CtlType == ODT_MENU) {
            menu_.Measure(item, window_);
            return TRUE;
        }
        break;
    }
    case WM_MENUCHAR:
        if (HIWORD(wParam) & MF_POPUP)
            return menu_.MenuChar(static_cast<wchar_t>(LOWORD(wParam)),
                                  reinterpret_cast<HMENU>(lParam));
        break;
    case WM_SIZE:
        if (StatusBar1) // not while the window is being made, before its controls
            layOut();
        return 0;
    case WM_DPICHANGED: {
        dpi_ = win32_ui::Dpi{HIWORD(wParam)};
        applyFonts();
        for (HWND control :
             {Label1, Label2, Label3, Label4, Label10, Edit1, Edit2, Edit3, Edit4, PageControl1})
            win32_ui::SetFont(control, font_.get());
        win32_ui::SetFont(StatusBar1, statusFont_.get());
        menu_.Remeasure(MainMenu1, window_);
        const auto* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                       suggested->right - suggested->left, suggested->bottom - suggested->top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        layOut();
        return 0;
    }
    case WM_DROPFILES:
        takeDrop(reinterpret_cast<HDROP>(wParam));
        return 0;
    case WM_ACTIVATE:
        // As a dialog does: the control that had the keyboard has it again when the window is
        // active again (after a message box, a picker, another program).
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (HWND focus = ::GetFocus(); focus && ::IsChild(window_, focus))
                focusBeforeLeaving_ = focus;
        } else {
            restoreFocus();
        }
        return 0;
    case WM_SETFOCUS:
        restoreFocus();
        return 0;
    case WM_CLOSE:
        if (ActionRunning()) {
            // Nothing half-written may stay: the action stops and cleans up, then the window
            // closes (the handler that waits for it closes it again).
            closing_ = true;
            action_->Stop();
            return 0;
        }
        ::DestroyWindow(window_);
        return 0;
    case WM_ENDSESSION:
        if (wParam && ActionRunning()) {
            // The session ends: the clean-up is done before the answer, without a loop, and
            // the handler that waits for the action says nothing. Its wait joins the worker,
            // so this one does not; the stop is asked again for a call that blocked.
            closing_ = true;
            for (int waited = 0; ActionRunning(); ++waited) {
                if (waited % 50 == 0)
                    action_->Stop();
                ::Sleep(2);
            }
        }
        return 0;
    case WM_DESTROY:
        if (EndsProgram)
            ::PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        window_ = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

bool TMainf::takeKeys(MSG& message) {
    if (!window_ || (message.hwnd != window_ && !::IsChild(window_, message.hwnd)))
        return false;
    if (::TranslateAcceleratorW(window_, accelerators_, &message))
        return true;
    // Ctrl+Tab and Ctrl+Page Down go to the next page, with Shift or Page Up to the other.
    if (message.message == WM_KEYDOWN && ::GetKeyState(VK_CONTROL) < 0 &&
        (message.wParam == VK_TAB || message.wParam == VK_PRIOR || message.wParam == VK_NEXT)) {
        SetActivePage(1 - ActivePage());
        ::SetFocus(ActivePage() == 0 ? Edit1 : Edit2);
        return true;
    }
    return ::IsDialogMessageW(window_, &message) != FALSE;
}

void TMainf::command(int id, int code) {
    // One action at a time: a command that reaches the window while one runs without being
    // input (sent by another program, an automation tool) is dropped; File > Exit closes.
    if (ActionRunning() && id != E1)
        return;
    if (id == IDOK) {
        // Enter: in the last field of a page it starts the page's action, on a button it
        // presses it.
        HWND focus = ::GetFocus();
        if (focus == Edit4)
            runHandler(&TMainf::SpeedButton2Click);
        else if (focus == Edit3)
            runHandler(&TMainf::SpeedButton5Click);
        else if (const win32_ui::SpeedButton* button = speedButton(focus))
            button->Click();
        return;
    }
    if (code == BN_CLICKED)
        for (const auto& button : speedButtons_)
            if (::GetDlgCtrlID(button->Handle()) == id) {
                button->Click();
                return;
            }
    struct Handler {
        int id;
        void (TMainf::*run)();
    };
    // A menu command on any code (menu, accelerator).
    static constexpr Handler handlers[] = {
        {E1, &TMainf::E1Click},
        {English1, &TMainf::English1Click},
        {S1, &TMainf::S1Click},
        {Contents1, &TMainf::Contents1Click},
        {Feedback1, &TMainf::Feedback1Click},
        {HomePage1, &TMainf::Label8Click},
        {About1, &TMainf::About1Click},
    };
    for (const Handler& handler : handlers)
        if (handler.id == id) {
            runHandler(handler.run);
            return;
        }
}

void TMainf::runHandler(void (TMainf::*handler)()) {
    std::string error;
    try {
        (this->*handler)();
        return;
    } catch (const std::exception& exception) {
        error = exception.what();
    }
    // The application's error box: the error icon, the message with its "." rule.
    win32_ui::ShowError(window_, platform::ErrorBoxText(error));
    // A close asked for while the failed action ran is not lost.
    if (closing_ && window_)
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
}

// Fields ---------------------------------------------------------------------------------------

void TMainf::setFieldName(HWND field, const std::string& bytes) {
    ::SetWindowTextW(field, win32_ui::ShownName(bytes).c_str());
}

// The page's view ------------------------------------------------------------------------------

HWND TMainf::editOf(window_rules::Field field) const {
    // In the order of window_rules::Field.
    HWND const edits[] = {Edit1, Edit4, Edit2, Edit3};
    return edits[static_cast<int>(field)];
}

window_rules::FieldName TMainf::NameIn(window_rules::Field field) {
    win32_ui::FieldName name = win32_ui::NameOfText(win32_ui::WindowText(editOf(field)), *texts_);
    return {std::move(name.bytes), std::move(name.refusal)};
}
std::string TMainf::TextIn(window_rules::Field field) {
    return win32_ui::Utf8(win32_ui::WindowText(editOf(field)));
}

void TMainf::ShowMessage(const std::string& message) {
    win32_ui::ShowMessage(window_, message);
}

bool TMainf::AskYesNo(const std::string& question) {
    return win32_ui::AskYesNo(window_, question);
}

void TMainf::Focus(window_rules::Field field) {
    ::SetFocus(editOf(field));
}
void TMainf::Clear(window_rules::Field field) {
    ::SetWindowTextW(editOf(field), L"");
}

// Handlers -------------------------------------------------------------------------------------

std::optional<std::wstring> TMainf::pickFile(const std::string& filter, HWND field) {
    const std::wstring filters = dialogFilter(filter);
    std::wstring startAt;
    if (const win32_ui::FieldName name = win32_ui::NameOfText(win32_ui::WindowText(field), *texts_);
        name.refusal.empty())
        startAt = win32_ui::ShownName(window_rules::FolderToOpenAt(name.bytes));
    // A folder that leaves no room in MAX_PATH for a separator and a wildcard is more than the
    // dialog takes (Wine's crashed on one of 258 characters; such a folder is reached by a
    // "\\?\" name, or under Wine by any): the dialog opens where it was last.
    if (startAt.size() + 3 > MAX_PATH)
        startAt.clear();
    std::wstring file(32768, L'\0'); // the file name is cleared before each use
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = window_;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrInitialDir = startAt.empty() ? nullptr : startAt.c_str();
    // The working folder moves to the picked file's: the help command looks there.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!::GetOpenFileNameW(&dialog))
        return std::nullopt;
    file.resize(file.find(L'\0'));
    // The dialog moves it only where the user went through folders; a typed path moves it too.
    if (dialog.nFileOffset > 0 && dialog.nFileOffset < file.size())
        ::SetCurrentDirectoryW(file.substr(0, dialog.nFileOffset).c_str());
    return file;
}

void TMainf::SpeedButton1Click() {
    if (const auto picked = pickFile(AllFilesFilter(), Edit1))
        ::SetWindowTextW(Edit1, picked->c_str());
}

void TMainf::SpeedButton2Click() {
    window_rules::SplitPageAction(*this, *texts_, PieceSize);
}

void TMainf::SpeedButton3Click() {
    const auto picked =
        pickFile(FirstPieceFilter() + "|" + texts_->AllPiecesFilter + "|" +
                     texts_->NumberedVolumesFilter + "|" + texts_->JoinAnyFileFilter,
                 Edit2);
    if (!picked)
        return;
    const win32_ui::FieldName name = win32_ui::NameOfText(*picked, *texts_);
    if (name.refusal.empty()) {
        // Any piece picked stands for its set, which is joined from its first piece.
        setFieldName(Edit2, window_rules::JoinStartFor(name.bytes));
        setFieldName(Edit3, window_rules::ProposedOutput(name.bytes));
    } else {
        // Refused when used; the proposal follows the text as it is.
        ::SetWindowTextW(Edit2, picked->c_str());
        ::SetWindowTextW(
            Edit3, win32_ui::Wide(window_rules::ProposedOutput(win32_ui::Utf8(*picked))).c_str());
    }
}

void TMainf::SpeedButton4Click() {
    const std::wstring caption = speedButton(SpeedButton4)->LongHint();
    FolderChooserState state;
    if (const win32_ui::FieldName output =
            win32_ui::NameOfText(win32_ui::WindowText(Edit3), *texts_);
        output.refusal.empty())
        state.start = win32_ui::ShownName(window_rules::OutputFolderToOpenAt(output.bytes));
    // The shell's dialog speaks COM on this thread.
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    BROWSEINFOW browse{};
    browse.hwndOwner = window_;
    browse.lpszTitle = caption.c_str();
    // The whole namespace; only folders confirm; the resizable dialog with a New Folder button
    // and a field to type a path in, the instruction kept above the tree.
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE | BIF_EDITBOX | BIF_VALIDATE;
    browse.lpfn = &folderChooserStarted;
    browse.lParam = reinterpret_cast<LPARAM>(&state);
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&browse);
    std::wstring folder;
    if (chosen) {
        std::wstring path(32768, L'\0');
        using GetPathEx = BOOL(WINAPI*)(PCIDLIST_ABSOLUTE, PWSTR, DWORD, int);
        static const auto getPathEx =
            win32_ui::SystemFunction<GetPathEx>(L"shell32.dll", "SHGetPathFromIDListEx");
        const BOOL got = getPathEx ? getPathEx(chosen, path.data(), 32768, 0)
                                   : ::SHGetPathFromIDListW(chosen, path.data());
        if (got)
            folder = path.substr(0, path.find(L'\0'));
        if (!state.typed.empty())
            folder = state.typed;
        ::CoTaskMemFree(chosen);
    }
    if (SUCCEEDED(com))
        ::CoUninitialize();
    if (folder.empty())
        return;
    const win32_ui::FieldName folderName = win32_ui::NameOfText(folder, *texts_);
    const win32_ui::FieldName firstPiece =
        win32_ui::NameOfText(win32_ui::WindowText(Edit2), *texts_);
    if (folderName.refusal.empty() && firstPiece.refusal.empty())
        setFieldName(Edit3, window_rules::OutputInFolder(folderName.bytes, firstPiece.bytes));
    else // refused when used
        ::SetWindowTextW(Edit3, win32_ui::Wide(window_rules::OutputInFolder(
                                                   win32_ui::Utf8(folder),
                                                   win32_ui::Utf8(win32_ui::WindowText(Edit2))))
                                    .c_str());
}

void TMainf::SpeedButton5Click() {
    window_rules::JoinPageAction(*this, *texts_);
}

void TMainf::E1Click() {
    ::SendMessageW(window_, WM_CLOSE, 0, 0);
}
void TMainf::English1Click() {
    en();
}
void TMainf::S1Click() {
    cn();
}

void TMainf::Contents1Click() {
    if (!language_)
        return;
    const std::wstring program = win32_ui::ProgramPath();
    win32_ui::FieldName name = win32_ui::NameOfText(program, *texts_);
    if (!name.refusal.empty()) {
        // Installed in a folder whose name holds a lone surrogate: its short name may be one
        // that is text (where the volume keeps short names); else only the working folder is
        // looked in.
        std::wstring shortName(32768, L'\0');
        shortName.resize(::GetShortPathNameW(program.c_str(), shortName.data(), 32768));
        name = win32_ui::NameOfText(shortName, *texts_);
    }
    win32_ui::ShellOpen(win32_ui::ShownName(
        window_rules::DocumentPath(window_rules::FactsOf(*language_).helpDocument,
                                   window_rules::ContainingFolder(name.bytes))));
}

void TMainf::Feedback1Click() {
    win32_ui::ShellOpen(win32_ui::Wide(maker::MailTo()));
}
void TMainf::Label8Click() {
    win32_ui::ShellOpen(win32_ui::Wide(maker::HomePage()));
}

void TMainf::About1Click() {
    // A fresh box each time, so nothing revealed in one showing survives into the next.
    TAboutBox::ShowModal(window_);
}

// Long actions ---------------------------------------------------------------------------------

bool TMainf::ActionRunning() const {
    return action_ && !action_->Finished();
}

bool TMainf::RunInBackground(const std::string& doing, window_rules::ActionRunner::Work work) {
    closing_ = false;
    progressDoing_ = doing;
    window_rules::RunAction(
        action_, host_, std::move(work), AfterProgressForTests,
        {[this] { openProgressWindow(); },
         [this](const window_rules::ActionProgress& progress, std::int64_t elapsedMs) {
             if (progressWindow_)
                 progressWindow_->Show(progress, elapsedMs);
         }},
        [this] { progressWindow_.reset(); });
    if (closing_) {
        // Closed while the action ran: the window closes now that it has ended, and says
        // nothing of it.
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
        return false;
    }
    return true;
}

void TMainf::openProgressWindow() {
    if (!action_ || action_->Finished())
        return;
    progressWindow_ =
        std::make_unique<ProgressWindow>(window_, *texts_, win32_ui::ApplicationTitle(),
                                         win32_ui::Wide(progressDoing_), font_.get(), [this] {
                                             if (action_)
                                                 action_->Stop();
                                         });
    progressWindow_->Show(action_->Progress(), window_rules::ActionRunner::ProgressDelayMs);
}

// Files from the desktop -----------------------------------------------------------------------

void TMainf::takeDrop(HDROP drop) {
    // The first file dropped; its name as the system gives it, in UTF-8 as names are kept.
    const UINT length = ::DragQueryFileW(drop, 0, nullptr, 0);
    std::wstring path(length + 1, L'\0');
    const bool got = length && ::DragQueryFileW(drop, 0, path.data(), length + 1);
    ::DragFinish(drop);
    if (!got)
        return;
    path.resize(length);
    const win32_ui::FieldName name = win32_ui::NameOfText(path, *texts_);
    if (!name.refusal.empty()) {
        ShowMessage(name.refusal);
        return;
    }
    OpenArrivedFile(name.bytes);
}

void TMainf::OpenArrivedFile(const std::string& path) {
    using window_rules::Page;
    const window_rules::Arrival arrival = window_rules::ArrivalOf(path);
    if (arrival.page == Page::Join) {
        SetActivePage(1);
        setFieldName(Edit2, arrival.file);
        setFieldName(Edit3, arrival.output);
    } else if (arrival.page == Page::Split) {
        SetActivePage(0);
        setFieldName(Edit1, arrival.file);
    }
}

void TMainf::OpenCommandLine(const std::string& file) {
    if (!file.empty())
        OpenArrivedFile(window_rules::AbsoluteFromHere(file));
}
