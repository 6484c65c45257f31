# qx7d_windows_resources(TARGET DESCRIPTION text [ICON file.ico])
# On Windows, gives a program its version resource (the product name, the project's
# version and a Korean description, as Explorer's properties show them), its icon and
# its application manifest (cmake/windows_app.manifest.in).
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
  set(QX7D_RC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_app.manifest.in ${QX7D_RC_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/windows_resources.rc.in
                 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc @ONLY)
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc APPEND PROPERTY
               OBJECT_DEPENDS ${QX7D_RC_MANIFEST})
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
endfunction()
