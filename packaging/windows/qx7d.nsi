; The QX7D installer for Windows: per user, without administrator rights, into
; %LOCALAPPDATA%\Programs\QX7D. Made by scripts/windows/package, which defines
;   VERSION   the project's version (0.3.9)
;   STAGE     the folder holding exactly the files to install
;   LISTS     the folder with the generated install and removal lists
;   ICON      the application icon (.ico)
;   OUTFILE   the installer to write
;   SIGN      (when signing) the program that signs the file named after it in place
;             (scripts/windows/sign)
; The user's bridges, sequence, schedules and log (%APPDATA%\QX7D) are never touched.
;
; An install ends with either the version that was there whole or the new one whole.
; The new files are written into a folder beside the install folder first ("QX7D.new");
; only once nothing of the program runs or holds its files does that folder take the
; install folder's place (which goes aside as "QX7D.old" until the swap is done). A
; refusal, a cancel or a failure before then leaves the installed version as it was.
;
; Options, before /D= (which NSIS wants last):
;   /S           silent
;   /NODESKTOP   no desktop shortcut (one made earlier is removed)
;   /WAIT=N      silently, wait at most N seconds (default 300) for the program's files
;                to be free and for a run of the power sequence to end
;   /D=FOLDER    the install folder
; Exit status (installer and uninstaller alike):
;   0  installed (removed): the new version whole
;   1  cancelled by the person: nothing changed
;   2  failed (a folder that holds other files, a disk that is full): nothing changed
;   3  the program's files are in use, or a run of the power sequence went on for all
;      of /WAIT: nothing changed

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A file that cannot be written into the new folder stops the install (and leaves the
; installed version); it is never skipped.
AllowSkipFiles off

!define PRODUCT "QX7D"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QX7D"
!define EXIT_CANCELLED 1
!define EXIT_FAILED 2
!define EXIT_IN_USE 3
!define DEFAULT_WAIT 300

!ifdef SIGN
  ; The uninstaller is made while the installer is compiled: signed then, before it
  ; goes into the installer.
  !uninstfinalize '"${SIGN}" "%1"'
!endif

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
!include "FileFunc.nsh"
!include "Sections.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\qx7d.exe"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!define MUI_FINISHPAGE_TEXT "$(FinishText)"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_COMPONENTS
; A folder that holds other files is refused on the page, before anything is written.
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Korean"

LangString RunningText ${LANG_KOREAN} "QX7D가 실행 중입니다.$\r$\n$\r$\n계속하려면 QX7D를 닫아야 합니다. 지금 닫을까요?"
LangString StillRunningText ${LANG_KOREAN} "QX7D가 아직 실행 중입니다. 창을 닫은 뒤 [다시 시도]를 누르세요.$\r$\n[취소]를 누르면 설치된 QX7D를 그대로 둡니다."
LangString SequenceText ${LANG_KOREAN} "QX7D에서 전원 순서가 진행 중입니다. 기기와 기기 사이에서 멈추지 않도록 QX7D를 닫지 않았습니다.$\r$\n$\r$\n순서가 끝나면 [다시 시도]를 누르세요. [취소]를 누르면 설치된 QX7D를 그대로 둡니다."
LangString InUseText ${LANG_KOREAN} "다음 QX7D 파일을 다른 프로그램이 쓰고 있습니다:$\r$\n$InUse$\r$\n$\r$\n명령 프롬프트의 qx7dctl, 예약된 실행이나 백신 검사일 수 있습니다. 그 프로그램이 끝나면 [다시 시도]를 누르세요.$\r$\n[취소]를 누르면 설치된 QX7D를 그대로 둡니다."
LangString KeptText ${LANG_KOREAN} "설치하지 않았습니다. 설치되어 있던 QX7D $OldVersion은(는) 바뀌지 않았습니다."
LangString NothingText ${LANG_KOREAN} "설치하지 않았습니다. 아무것도 바뀌지 않았습니다."
LangString ForeignText ${LANG_KOREAN} "$INSTDIR에는 이미 다른 파일이 있습니다. 비어 있는 폴더나 QX7D가 설치된 폴더를 고르세요."
LangString FolderInUseText ${LANG_KOREAN} "$INSTDIR 폴더를 바꾸지 못했습니다. 탐색기 창처럼 이 폴더를 열어 둔 프로그램을 닫은 뒤 [다시 시도]를 누르세요.$\r$\n[취소]를 누르면 설치된 QX7D를 그대로 둡니다."
LangString FinishText ${LANG_KOREAN} "QX7D ${VERSION}을(를) 설치했습니다.$\r$\n$\r$\n설치 프로그램을 마치려면 '마침' 버튼을 눌러 주세요."
LangString UnKeptText ${LANG_KOREAN} "QX7D를 제거하지 않았습니다. 아무것도 바뀌지 않았습니다."
LangString UnInUseText ${LANG_KOREAN} "다음 QX7D 파일을 다른 프로그램이 쓰고 있습니다:$\r$\n$InUse$\r$\n$\r$\n그 프로그램이 끝나면 [다시 시도]를 누르세요. [취소]를 누르면 아무것도 지우지 않습니다."
LangString ProgramSection ${LANG_KOREAN} "QX7D 프로그램"
LangString DesktopSection ${LANG_KOREAN} "바탕 화면 바로 가기"
LangString ProgramDescription ${LANG_KOREAN} "QX7D 프로그램과 명령줄 도구 qx7dctl, 시작 메뉴의 바로 가기"
LangString DesktopDescription ${LANG_KOREAN} "바탕 화면에 QX7D 바로 가기를 만듭니다."

Var Wait        ; /WAIT=
Var OldDir      ; where the installed version is, from its uninstall entry
Var OldVersion
Var Stage       ; the new version, beside the install folder
Var Aside       ; the installed version while the new one takes its place
Var InUse       ; the files found in use, one a line
Var InUseCount

; The options of the command line, for the installer and the uninstaller.
!macro READ_OPTIONS
  ${GetParameters} $R0
  StrCpy $Wait ${DEFAULT_WAIT}
  ClearErrors
  ${GetOptions} $R0 "/WAIT=" $R1
  ${IfNot} ${Errors}
    IntOp $Wait $R1 + 0
  ${EndIf}
!macroend

; Ends this run with an exit status, saying what stayed as it was.
!macro GIVE_UP un status
  !if "${un}" == ""
    RMDir /r "$Stage"
    ${If} $OldVersion != ""
      MessageBox MB_OK|MB_ICONINFORMATION "$(KeptText)" /SD IDOK
    ${Else}
      MessageBox MB_OK|MB_ICONINFORMATION "$(NothingText)" /SD IDOK
    ${EndIf}
  !else
    MessageBox MB_OK|MB_ICONINFORMATION "$(UnKeptText)" /SD IDOK
  !endif
  SetErrorLevel ${status}
  Quit
!macroend

; The application holds application.lock in the user's data folder while it runs; it is
; asked to quit ("qx7d.exe --quit" waits until it has ended), the person asked first
; unless the installer runs silently. A run of the power sequence under way in it is never
; cut short: --quit then leaves the application open (exit status 2), and the person
; chooses to try again once the run has ended or to cancel; silently, --quit waits for
; the run for up to /WAIT seconds. The installer asks with the new version's qx7d.exe,
; which also knows an older application's run by the lock the run holds.
!macro CLOSE_RUNNING_APP un
Function ${un}AppRunning
  ; Opening the lock for writing fails while a running application holds it.
  StrCpy $0 0
  System::Call 'kernel32::CreateFileW(w "$APPDATA\QX7D\application.lock", i 0x40000000, i 7, p 0, i 3, i 0, p 0) p .r1 ?e'
  Pop $2
  ${If} $1 <> -1
    System::Call 'kernel32::CloseHandle(p r1)'
  ${ElseIf} $2 = 32 ; ERROR_SHARING_VIOLATION: held
    StrCpy $0 1
  ${EndIf}
FunctionEnd

Function ${un}CloseRunningApp
  Pop $3 ; the qx7d.exe that asks
  Call ${un}AppRunning
  ${If} $0 = 0
    Return
  ${EndIf}
  ${IfNot} ${Silent}
    MessageBox MB_OKCANCEL|MB_ICONQUESTION "$(RunningText)" IDOK ask
    !insertmacro GIVE_UP "${un}" ${EXIT_CANCELLED}
  ${EndIf}
  ask:
  ${If} ${Silent}
    ExecWait '"$3" --quit --wait $Wait' $2
  ${Else}
    ExecWait '"$3" --quit' $2
  ${EndIf}
  ${If} $2 = 0
    Return
  ${EndIf}
  ${If} ${Silent}
    !insertmacro GIVE_UP "${un}" ${EXIT_IN_USE}
  ${EndIf}
  ${If} $2 = 2
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(SequenceText)" IDRETRY ask
  ${Else}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(StillRunningText)" IDRETRY ask
  ${EndIf}
  !insertmacro GIVE_UP "${un}" ${EXIT_CANCELLED}
FunctionEnd
!macroend
!insertmacro CLOSE_RUNNING_APP ""
!insertmacro CLOSE_RUNNING_APP "un."

; Whatever runs from the program's folder or holds one of its files (qx7d.exe, qx7dctl.exe,
; qx7dctlw.exe of a scheduled run, a person's prompt, an antivirus scan): a file that
; cannot be opened for writing for that reason is in use. $InUse lists such files.
!macro FILES_IN_USE un
Function ${un}NoteFileInUse
  Push $0
  Push $1
  !if "${un}" != ""
    ; The uninstaller itself, which goes on from a copy of itself.
    StrCmp $R7 "Uninstall.exe" done
  !endif
  System::Call 'kernel32::CreateFileW(w "$R9", i 0x40000000, i 7, p 0, i 3, i 0, p 0) p .r0 ?e'
  Pop $1
  ${If} $0 <> -1
    System::Call 'kernel32::CloseHandle(p r0)'
  ${ElseIf} $1 = 32   ; ERROR_SHARING_VIOLATION
  ${OrIf} $1 = 33     ; ERROR_LOCK_VIOLATION
    IntOp $InUseCount $InUseCount + 1
    ${If} $InUseCount <= 6
      StrCpy $InUse "$InUse$\r$\n    $R7"
    ${EndIf}
  ${EndIf}
  !if "${un}" != ""
    done:
  !endif
  Pop $1
  Pop $0
  Push ""
FunctionEnd

Function ${un}FindFilesInUse
  Pop $4 ; the folder
  ${If} ${FileExists} "$4\*.*"
    ${${un}Locate} "$4" "/L=F /M=*.*" "${un}NoteFileInUse"
  ${EndIf}
FunctionEnd

; Waits until no file of the folders on the stack (two; the same twice when there is
; one) is in use: silently for at most /WAIT seconds, otherwise for as long as the person
; chooses to try again. Gives up with exit status 3 or 1.
Function ${un}WaitForFiles
  Pop $6
  Pop $5
  StrCpy $7 0
  check:
  StrCpy $InUse ""
  StrCpy $InUseCount 0
  Push $5
  Call ${un}FindFilesInUse
  ${If} $6 != $5
    Push $6
    Call ${un}FindFilesInUse
  ${EndIf}
  ${If} $InUseCount = 0
    Return
  ${EndIf}
  ${If} $InUseCount > 6
    StrCpy $InUse "$InUse$\r$\n    …"
  ${EndIf}
  ${If} ${Silent}
    ${If} $7 >= $Wait
      !insertmacro GIVE_UP "${un}" ${EXIT_IN_USE}
    ${EndIf}
    Sleep 1000
    IntOp $7 $7 + 1
    Goto check
  ${EndIf}
  !if "${un}" == ""
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(InUseText)" IDRETRY check
  !else
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(UnInUseText)" IDRETRY check
  !endif
  !insertmacro GIVE_UP "${un}" ${EXIT_CANCELLED}
FunctionEnd
!macroend
!insertmacro FILES_IN_USE ""
!insertmacro FILES_IN_USE "un."

; Whether $0 names a folder that holds something other than an install of this program
; (which the swap would carry away): $1 = 1 then.
Function ForeignFolder
  StrCpy $1 0
  ${IfNot} ${FileExists} "$0\*.*"
  ${OrIf} ${FileExists} "$0\qx7d.exe"
  ${OrIf} ${FileExists} "$0\Uninstall.exe"
    Return
  ${EndIf}
  FindFirst $2 $3 "$0\*.*"
  ${DoWhile} $3 != ""
    ${If} $3 != "."
    ${AndIf} $3 != ".."
      StrCpy $1 1
      ${Break}
    ${EndIf}
    FindNext $2 $3
  ${Loop}
  FindClose $2
FunctionEnd

Function DirectoryLeave
  StrCpy $0 "$INSTDIR"
  Call ForeignFolder
  ${If} $1 = 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(ForeignText)"
    Abort
  ${EndIf}
FunctionEnd

Section "$(ProgramSection)" SecProgram
  SectionIn RO
  SetShellVarContext current
  StrCpy $Stage "$INSTDIR.new"
  StrCpy $Aside "$INSTDIR.old"

  StrCpy $0 "$INSTDIR"
  Call ForeignFolder
  ${If} $1 = 1
    MessageBox MB_OK|MB_ICONSTOP "$(ForeignText)" /SD IDOK
    SetErrorLevel ${EXIT_FAILED}
    Quit
  ${EndIf}

  ; What an install cut short (a power failure) left: a swap half done is undone.
  ${If} ${FileExists} "$Aside\*.*"
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
      Rename "$Aside" "$INSTDIR"
    ${EndIf}
    RMDir /r "$Aside"
  ${EndIf}
  RMDir /r "$Stage"

  ; The new version, whole, beside the installed one.
  CreateDirectory "$Stage"
  !include "${LISTS}/install.nsh"
  WriteUninstaller "$Stage\Uninstall.exe"
  ; Out of the new folder: it is removed on a refusal and renamed on success.
  SetOutPath "$TEMP"

  Push "$Stage\qx7d.exe"
  Call CloseRunningApp
  ${If} $OldDir == ""
    StrCpy $OldDir "$INSTDIR"
  ${EndIf}
  Push "$INSTDIR"
  Push "$OldDir"
  Call WaitForFiles

  ; The swap: the installed version aside, the new one in its place, the installed one
  ; back if that fails. Windows refuses to rename a folder while anything inside it is
  ; open (an Explorer window on it, an indexer): that is waited for, or asked about, as
  ; files in use are.
  ; (Testing the error flag clears it: $8 keeps whether the swap failed.)
  StrCpy $7 0
  swap:
  StrCpy $8 0
  ClearErrors
  ${If} ${FileExists} "$INSTDIR\*.*"
    Rename "$INSTDIR" "$Aside"
    IfErrors 0 +2
      StrCpy $8 1
  ${EndIf}
  ${If} $8 = 0
    ClearErrors
    Rename "$Stage" "$INSTDIR"
    IfErrors 0 +3
      StrCpy $8 1
      Rename "$Aside" "$INSTDIR"
  ${EndIf}
  ${If} $8 = 1
    ${If} ${Silent}
      ${If} $7 >= $Wait
        !insertmacro GIVE_UP "" ${EXIT_IN_USE}
      ${EndIf}
      Sleep 1000
      IntOp $7 $7 + 1
      Goto swap
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(FolderInUseText)" IDRETRY swap
    !insertmacro GIVE_UP "" ${EXIT_CANCELLED}
  ${EndIf}
  SetOutPath "$INSTDIR"
  RMDir /r /REBOOTOK "$Aside"

  CreateShortCut "$SMPROGRAMS\QX7D.lnk" "$INSTDIR\qx7d.exe" "" "$INSTDIR\qx7d.exe" 0
  ; NSIS cannot give a shortcut the program's AppUserModelID, by which notifications show
  ; under its name and icon: the program makes the shortcut again with it. The one made
  ; above stays where the program cannot (its status is not an install's failure).
  ExecWait '"$INSTDIR\qx7d.exe" --register-shortcut "$SMPROGRAMS\QX7D.lnk"' $0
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

  ; Installed into another folder than before: the older install's folder goes, and the
  ; schedules' tasks, which start qx7dctl where it was, are registered again for here.
  ; Only the program's own files go (an older installer did not keep other files out
  ; of its folder), by the removal list the uninstaller uses, said of that folder.
  ${If} $OldDir != "$INSTDIR"
    StrCpy $Aside "$INSTDIR"
    StrCpy $INSTDIR "$OldDir"
    !include "${LISTS}/remove.nsh"
    Delete /REBOOTOK "$INSTDIR\Uninstall.exe"
    RMDir /REBOOTOK "$INSTDIR"
    StrCpy $INSTDIR "$Aside"
    ${If} ${FileExists} "$APPDATA\QX7D\schedules.json"
      nsExec::Exec '"$INSTDIR\qx7dctl.exe" schedule sync'
      Pop $0
    ${EndIf}
  ${EndIf}
SectionEnd

Section "$(DesktopSection)" SecDesktop
  SetShellVarContext current
  CreateShortCut "$DESKTOP\QX7D.lnk" "$INSTDIR\qx7d.exe" "" "$INSTDIR\qx7d.exe" 0
SectionEnd

Section "-Desktop left out"
  SetShellVarContext current
  ${IfNot} ${SectionIsSelected} ${SecDesktop}
    Delete "$DESKTOP\QX7D.lnk"
  ${EndIf}
SectionEnd

Function .onInit
  SetShellVarContext current
  !insertmacro READ_OPTIONS
  ClearErrors
  ${GetOptions} $R0 "/NODESKTOP" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SecDesktop}
  ${EndIf}
  ReadRegStr $OldDir HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ReadRegStr $OldVersion HKCU "${UNINSTALL_KEY}" "DisplayVersion"
FunctionEnd

; A stop on an error of its own (a file that cannot be written into the new folder): the
; new folder goes, the installed version stays.
Function .onInstFailed
  ${If} $Stage != ""
    RMDir /r "$Stage"
  ${EndIf}
  SetErrorLevel ${EXIT_FAILED}
FunctionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "$(ProgramDescription)"
  !insertmacro MUI_DESCRIPTION_TEXT ${SecDesktop} "$(DesktopDescription)"
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function un.onInit
  SetShellVarContext current
  !insertmacro READ_OPTIONS
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  Push "$INSTDIR\qx7d.exe"
  Call un.CloseRunningApp
  Push "$INSTDIR"
  Push "$INSTDIR"
  Call un.WaitForFiles
  ; The schedules' tasks start the program that goes now; the schedules stay with the
  ; data. An older qx7dctl without the command keeps them.
  ${If} ${FileExists} "$INSTDIR\qx7dctl.exe"
    nsExec::Exec '"$INSTDIR\qx7dctl.exe" schedule clear-tasks'
    Pop $0
  ${EndIf}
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
