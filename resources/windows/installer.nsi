; Kerbolo's Windows installer, built by makensis from cmake/windows/Dist.cmake, which defines:
;   VERSION, BITS (64 or 32), OUTFILE, FILES (an include with the KerboloInstallFiles and
;   KerboloRemoveFiles macros), ICON, LICENSE, PUBLISHER, HOMEPAGE.
; Installs for every user into Program Files: the Start-menu shortcuts, an entry in Add/Remove
; Programs and the association of a set's first piece (.3h0) with the window program.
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

Name "Kerbolo ${VERSION}"
OutFile "${OUTFILE}"
!if ${BITS} == 64
    InstallDir "$PROGRAMFILES64\Kerbolo"
!else
    InstallDir "$PROGRAMFILES\Kerbolo"
!endif
RequestExecutionLevel admin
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
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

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
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\uninstall.exe,0"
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
    ; .3h0 is left alone where another program has taken it since.
    ReadRegStr $0 HKLM "Software\Classes\.3h0" ""
    ${If} $0 == "${PIECE_CLASS}"
        DeleteRegValue HKLM "Software\Classes\.3h0" ""
        DeleteRegKey /ifempty HKLM "Software\Classes\.3h0"
    ${EndIf}
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
