; Kerbolo's Windows installer, built by makensis from cmake/windows/Dist.cmake, which defines:
;   VERSION, BITS (64 or 32), OUTFILE, FILES (an include with the KerboloInstallFiles and
;   KerboloRemoveFiles macros), ICON, LICENSE, PUBLISHER, HOMEPAGE.
; Installs for every user into Program Files: the Start-menu shortcuts, an entry in Add/Remove
; Programs with the program's icon, the association of a set's first piece (.3h0) with the window
; program and an entry "Split or join with Kerbolo" in Explorer's context menu of every file. Its
; pages are English or Simplified Chinese, as the system's language is; the finish page offers to
; run Kerbolo.
Unicode true
SetCompressor /SOLID lzma
!if ${BITS} == 64
    Target amd64-unicode
!endif

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kerbolo"
!define PIECE_CLASS "Kerbolo.Piece"
; The window program: a .3h0 file opens in it.
!define WINDOW_PROGRAM "Kerbolo.exe"
; Explorer's context menu of every file: the window opens the page for the file, as for a file on
; its command line (a piece or volume the join page, any other file the split page).
!define FILE_VERB_KEY "Software\Classes\*\shell\Kerbolo"

Name "Kerbolo ${VERSION}"
OutFile "${OUTFILE}"
!if ${BITS} == 64
    InstallDir "$PROGRAMFILES64\Kerbolo"
!else
    InstallDir "$PROGRAMFILES\Kerbolo"
!endif
RequestExecutionLevel admin
; The product's own line at the foot of the pages, not NSIS's.
BrandingText "Kerbolo ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow
VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "Kerbolo"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Kerbolo ${VERSION} setup"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${WINDOW_PROGRAM}"
!define MUI_FINISHPAGE_RUN_TEXT "$(KerboloRun)"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is the default where the system's language is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString KerboloRun ${LANG_ENGLISH} "Run Kerbolo"
LangString KerboloRun ${LANG_SIMPCHINESE} "运行 Kerbolo"
LangString KerboloFileVerb ${LANG_ENGLISH} "Split or join with Kerbolo"
LangString KerboloFileVerb ${LANG_SIMPCHINESE} "用 Kerbolo 分割或合并"

!include "${FILES}"

; The 64-bit installer writes the 64-bit registry, where a 64-bit Windows looks for its programs.
!macro KerboloRegistryView
    !if ${BITS} == 64
        SetRegView 64
    !endif
    SetShellVarContext all
!macroend

Function .onInit
    !insertmacro KerboloRegistryView
FunctionEnd

Function un.onInit
    !insertmacro KerboloRegistryView
FunctionEnd

Section "Kerbolo"
    SetOutPath "$INSTDIR"
    !insertmacro KerboloInstallFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; A shortcut starts in the current output folder: the install folder, where the help
    ; documents are.
    CreateDirectory "$SMPROGRAMS\Kerbolo"
    CreateShortcut "$SMPROGRAMS\Kerbolo\Kerbolo.lnk" "$INSTDIR\${WINDOW_PROGRAM}"
    CreateShortcut "$SMPROGRAMS\Kerbolo\Kerbolo Help.lnk" "$INSTDIR\ReadmeEN.htm"
    CreateShortcut "$SMPROGRAMS\Kerbolo\Kerbolo 帮助.lnk" "$INSTDIR\ReadmeCN.htm"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Kerbolo ${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${WINDOW_PROGRAM},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

    ; The first piece of a set opens in the window program, which fills the join page.
    WriteRegStr HKLM "Software\Classes\.3h0" "" "${PIECE_CLASS}"
    WriteRegStr HKLM "Software\Classes\${PIECE_CLASS}" "" "Kerbolo piece"
    WriteRegStr HKLM "Software\Classes\${PIECE_CLASS}\DefaultIcon" "" "$INSTDIR\${WINDOW_PROGRAM},0"
    WriteRegStr HKLM "Software\Classes\${PIECE_CLASS}\shell\open\command" "" \
        '"$INSTDIR\${WINDOW_PROGRAM}" "%1"'
    ; Every file: "Split or join with Kerbolo", in the language of the installation.
    WriteRegStr HKLM "${FILE_VERB_KEY}" "" "$(KerboloFileVerb)"
    WriteRegStr HKLM "${FILE_VERB_KEY}" "MUIVerb" "$(KerboloFileVerb)"
    WriteRegStr HKLM "${FILE_VERB_KEY}" "Icon" "$INSTDIR\${WINDOW_PROGRAM},0"
    WriteRegStr HKLM "${FILE_VERB_KEY}\command" "" '"$INSTDIR\${WINDOW_PROGRAM}" "%1"'
    ; SHCNE_ASSOCCHANGED: Explorer reads the associations again.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
    !insertmacro KerboloRemoveFiles
    Delete "$INSTDIR\uninstall.exe"
    ; Only an empty folder is removed: what the user put there stays.
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\Kerbolo\Kerbolo.lnk"
    Delete "$SMPROGRAMS\Kerbolo\Kerbolo Help.lnk"
    Delete "$SMPROGRAMS\Kerbolo\Kerbolo 帮助.lnk"
    RMDir "$SMPROGRAMS\Kerbolo"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    DeleteRegKey HKLM "Software\Classes\${PIECE_CLASS}"
    DeleteRegKey HKLM "${FILE_VERB_KEY}"
    ; .3h0 is left alone where another program has taken it since.
    ReadRegStr $0 HKLM "Software\Classes\.3h0" ""
    ${If} $0 == "${PIECE_CLASS}"
        DeleteRegValue HKLM "Software\Classes\.3h0" ""
        DeleteRegKey /ifempty HKLM "Software\Classes\.3h0"
    ${EndIf}
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
