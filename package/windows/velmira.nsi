; The Windows setup of velmira: the deploy folder scripts/windows/package.sh assembles, installed
; under Program Files for all users with a Start-menu shortcut and an entry among the installed
; programs. /S installs (and uninstall.exe /S uninstalls) without a window.
; makensis -XTarget amd64-unicode -DVERSION=1.0 -DDEPLOY=DIR -DFILES=LIST.nsh -DOUTFILE=SETUP.exe
;          [-DICON=velmira.ico] velmira.nsi
; LIST.nsh (written by package.sh from the deploy folder) names every file one by one: the
; uninstaller removes exactly those, so whatever a technician keeps beside the program (a
; velmira.ini setting the port, data files) stays, and so does the folder then.

!ifndef VERSION | DEPLOY | FILES | OUTFILE
  !error "velmira.nsi needs -DVERSION, -DDEPLOY, -DFILES and -DOUTFILE"
!endif

Unicode true
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\velmira"
!define PUBLISHER "velmira developers"

Name "Velmira ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\velmira"
; Program Files and HKLM need an administrator.
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ManifestDPIAware true

!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif
; No "Run velmira" on the last page: started from the elevated setup the tool could write its
; settings into Program Files, where the technician's own runs could not change them again.
!include MUI2.nsh
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; VELMIRA_SIZE_KB and the macros VelmiraInstallFiles and VelmiraUninstallFiles.
!include "${FILES}"

Function .onInit
  ; The shortcut goes into the Start menu of all users, as the program is installed for all.
  SetShellVarContext all
FunctionEnd

Section "Velmira"
  !insertmacro VelmiraInstallFiles
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The shortcut starts in the install folder (the output path).
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Velmira.lnk" "$INSTDIR\velmira.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Velmira"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\velmira.exe,0"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${VELMIRA_SIZE_KB}
SectionEnd

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Uninstall"
  Delete "$SMPROGRAMS\Velmira.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  !insertmacro VelmiraUninstallFiles
  ; Last, so that a folder without uninstall.exe is a finished uninstall.
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: RMDir without /r leaves a folder that still holds a technician's files.
  RMDir "$INSTDIR"
SectionEnd
