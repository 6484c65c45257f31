# qx7d_windows_resources(TARGET DESCRIPTION text [ICON file.ico])
# On Windows, gives a program its version resource (the product name, the project's
# version and a Korean description, as Explorer's properties show them) and its icon.
function(qx7d_windows_resources target)
  if(NOT WIN32)
    return()
  endif()
  cmake_parse_arguments(R "" "DESCRIPTION;ICON" "" ${ARGN})
  set(QX7D_RC_NAME ${target})
  set(QX7D_RC_DESCRIPTION "${R_DESCRIPTION}")
  set(QX7D_RC_ICON_LINE "")
  if(R_ICON)
    set(QX7D_RC_ICON_LINE "IDI_ICON1 ICON \"${R_ICON}\"")
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
                                OBJECT_DEPENDS ${R_ICON})
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resources.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
