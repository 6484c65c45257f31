# Qt's headers, parsed once per build instead of once per source file. Every target that
# links the same Qt modules reuses one precompiled header; GCC takes a precompiled header
# only where the macros its headers test (QT_NEEDS_QMAIN, QT_TESTCASE_SOURCEDIR ...) are
# the same, so there is one for Core, Network and QCoro ("core") and one with Gui and
# Widgets besides ("widgets"). QtTest stays out: Qt gives each test its own folders in
# macros that QtTest's headers test. The GUI program itself (Qt's WinMain in
# QT_NEEDS_QMAIN) compiles without.
# On by default with GCC, which spends most of its time in Qt's headers: the Windows
# build, and the Linux one (measured on two cores from nothing: 7.5 minutes instead of 11.7).
set(qx7d_pch_default OFF)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(qx7d_pch_default ON)
endif()
option(QX7D_PRECOMPILED_HEADERS "Share precompiled Qt headers between the targets"
       ${qx7d_pch_default})

# The headers most sources include, not whole modules: a precompiled header is read
# whole by every source that uses it, and one of all of QtCore and QtNetwork (230 MB)
# made a small source slower to compile than without it.
set(qx7d_pch_core_headers
  <QObject> <QString> <QStringList> <QByteArray> <QList> <QHash> <QPointer> <QTimer>
  <QDir> <QFile> <QFileInfo> <QJsonArray> <QJsonDocument> <QJsonObject> <QTcpSocket>
  <QCoroTask> <chrono> <memory> <optional>)
set(qx7d_pch_widgets_headers ${qx7d_pch_core_headers}
  <QApplication> <QWidget> <QLabel> <QPushButton> <QToolButton> <QBoxLayout> <QPainter>
  <QAccessible>)

# qx7d_pch_host(FLAVOUR LIBS...): the target whose precompiled header others reuse.
function(qx7d_pch_host flavour)
  set(anchor ${CMAKE_BINARY_DIR}/qx7d_pch/${flavour}.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT "// The precompiled Qt headers of the ${flavour} targets.\n")
  add_library(qx7d_pch_${flavour} OBJECT ${anchor})
  set_target_properties(qx7d_pch_${flavour} PROPERTIES AUTOMOC OFF)
  target_link_libraries(qx7d_pch_${flavour} PRIVATE ${ARGN})
  if(flavour STREQUAL "widgets")
    target_precompile_headers(qx7d_pch_${flavour} PRIVATE ${qx7d_pch_widgets_headers})
  else()
    target_precompile_headers(qx7d_pch_${flavour} PRIVATE ${qx7d_pch_core_headers})
  endif()
endfunction()

# qx7d_use_pch(TARGET FLAVOUR): TARGET compiles with FLAVOUR's precompiled header.
function(qx7d_use_pch target flavour)
  if(QX7D_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} REUSE_FROM qx7d_pch_${flavour})
  endif()
endfunction()

if(QX7D_PRECOMPILED_HEADERS)
  set(qx7d_pch_core_libs Qt6::Core Qt6::Network QCoro6::Core QCoro6::Network)
  qx7d_pch_host(core ${qx7d_pch_core_libs})
  if(QX7D_BUILD_UI)
    qx7d_pch_host(widgets ${qx7d_pch_core_libs} Qt6::Gui Qt6::Widgets)
  endif()
endif()
