; The QX7D installer for Windows: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\QX7D. Made by scripts/windows/package, which defines
;   VERSION   the project's version (0.3.9)
;   STAGE     the folder holding exactly the files to install
;   LISTS     the folder with the generated install and removal lists
;   ICON      the application icon (.ico)
;   OUTFILE   the installer to write
; The user's bridges, sequence and log (%APPDATA%\QX7D) are never touched.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "QX7D"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QX7D"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\QX7D"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1042 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1042 "FileDescription" "QX7D 설치 프로그램"
VIAddVersionKey /LANG=1042 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1042 "CompanyName" "${PRODUCT}"
VIAddVersionKey /LANG=1042 "LegalCopyright" "${PRODUCT}"

!include "MUI2.nsh"
!include "LogicLib.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\qx7d.exe"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

LangString RunningText ${LANG_KOREAN} "QX7D가 실행 중입니다.$\r$\n$\r$\n계속하려면 QX7D를 닫아야 합니다. 지금 닫을까요?"
LangString StillRunningText ${LANG_KOREAN} "QX7D가 아직 실행 중입니다. 창을 닫은 뒤 다시 시도하세요."
LangString ProgramSection ${LANG_KOREAN} "QX7D 프로그램"
LangString DesktopSection ${LANG_KOREAN} "바탕 화면 바로 가기"
LangString ProgramDescription ${LANG_KOREAN} "QX7D 프로그램과 명령줄 도구 qx7dctl, 시작 메뉴의 바로 가기"
LangString DesktopDescription ${LANG_KOREAN} "바탕 화면에 QX7D 바로 가기를 만듭니다."

; The application holds application.lock in the user's data folder while it runs.
; Before the program is replaced or removed, the installed one is asked to quit
; ("qx7d.exe --quit" waits until it has ended); the person is asked first unless the
; installer runs silently.
!macro CLOSE_RUNNING_APP un
Function ${un}CloseRunningApp
  IfFileExists "$INSTDIR\qx7d.exe" 0 done
  ; Opening the lock for writing fails while a running application holds it.
  System::Call 'kernel32::CreateFileW(w "$APPDATA\QX7D\application.lock", i 0x40000000, i 7, p 0, i 3, i 0, p 0) p .r0 ?e'
  Pop $1
  ${If} $0 <> -1
    System::Call 'kernel32::CloseHandle(p r0)'
    Goto done
  ${EndIf}
  ${If} $1 <> 32 ; ERROR_SHARING_VIOLATION: held
    Goto done
  ${EndIf}
  ${IfNot} ${Silent}
    MessageBox MB_OKCANCEL|MB_ICONQUESTION "$(RunningText)" IDOK ask
    Abort
  ${EndIf}
  ask:
  ExecWait '"$INSTDIR\qx7d.exe" --quit' $2
  ${If} $2 <> 0
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(StillRunningText)" /SD IDOK
    SetErrorLevel 3
    Abort
  ${EndIf}
  done:
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_APP ""
!insertmacro CLOSE_RUNNING_APP "un."

Section "$(ProgramSection)" SecProgram
  SectionIn RO
  SetShellVarContext current
  Call CloseRunningApp
  SetOutPath "$INSTDIR"
  ; An older version's files go first, so that none of them is left beside the new ones.
  !include "${LISTS}/remove.nsh"
  !include "${LISTS}/install.nsh"
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortCut "$SMPROGRAMS\QX7D.lnk" "$INSTDIR\qx7d.exe" "" "$INSTDIR\qx7d.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\qx7d.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section "$(DesktopSection)" SecDesktop
  SetShellVarContext current
  CreateShortCut "$DESKTOP\QX7D.lnk" "$INSTDIR\qx7d.exe" "" "$INSTDIR\qx7d.exe" 0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(ProgramDescription)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "$(DesktopDescription)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Section "Uninstall"
  SetShellVarContext current
  Call un.CloseRunningApp
  !include "${LISTS}/remove.nsh"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\QX7D.lnk"
  Delete "$DESKTOP\QX7D.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; A start with the session ("설정") points at the program just removed.
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "QX7D"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run" "QX7D"
SectionEnd
