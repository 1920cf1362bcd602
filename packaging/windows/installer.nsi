; The Windows installer of the logbook: per user, no administrator rights, under
; %LOCALAPPDATA%\Programs\HalvoranLogbook, a Start-menu entry, and an uninstaller that keeps the
; log (the data folder %LOCALAPPDATA%\HalvoranSoftware\AmateurRadioLogbook is never touched).
; Built by scripts/package-windows: makensis -DVERSION=... -DSTAGE=... -DOUTFILE=... installer.nsi
; The 64-bit stubs: Wine here runs 64-bit programs only, and the program is 64-bit anyway.
Target amd64-unicode
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define APP "Halvoran Amateur Radio Logbook"
!define KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\HalvoranLogbook"

Name "${APP}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\HalvoranLogbook"
InstallDirRegKey HKCU "Software\HalvoranSoftware\AmateurRadioLogbook" "InstallDir"
ShowInstDetails nevershow
Icon "${STAGE}\share\halvoran-logbook\halvoran-logbook.ico"
UninstallIcon "${STAGE}\share\halvoran-logbook\halvoran-logbook.ico"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Program"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${APP}"
  CreateShortCut "$SMPROGRAMS\${APP}\${APP}.lnk" "$INSTDIR\bin\halvoran-logbook.exe" "" \
    "$INSTDIR\share\halvoran-logbook\halvoran-logbook.ico"
  CreateShortCut "$SMPROGRAMS\${APP}\Uninstall.lnk" "$INSTDIR\Uninstall.exe"
  WriteRegStr HKCU "Software\HalvoranSoftware\AmateurRadioLogbook" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${KEY}" "DisplayName" "${APP}"
  WriteRegStr HKCU "${KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${KEY}" "Publisher" "Halvoran Software"
  WriteRegStr HKCU "${KEY}" "DisplayIcon" "$INSTDIR\share\halvoran-logbook\halvoran-logbook.ico"
  WriteRegStr HKCU "${KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  ; Only what the installer put there; the log lives in the data folder and stays.
  RMDir /r "$INSTDIR\bin"
  RMDir /r "$INSTDIR\lib"
  RMDir /r "$INSTDIR\share"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  RMDir /r "$SMPROGRAMS\${APP}"
  DeleteRegKey HKCU "${KEY}"
  DeleteRegKey HKCU "Software\HalvoranSoftware\AmateurRadioLogbook"
SectionEnd
