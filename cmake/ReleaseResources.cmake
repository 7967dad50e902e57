# The version resource and application manifest of a program shipped to players, both made
# from the project's one version number.
set(JICHUAN_PRODUCT_NAME "霁川修改器")
set(JICHUAN_COPYRIGHT "Copyright © 2026 tidewren")

function(jichuan_release_resources target description)
  set(JICHUAN_TARGET_NAME ${target})
  set(JICHUAN_FILE_DESCRIPTION "${description}")
  set(manifest ${CMAKE_CURRENT_BINARY_DIR}/${target}.manifest)
  set(JICHUAN_MANIFEST_PATH ${manifest})
  configure_file(${PROJECT_SOURCE_DIR}/resources/release/program.manifest.in ${manifest} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/resources/release/version.rc.in
    ${CMAKE_CURRENT_BINARY_DIR}/${target}-release.rc @ONLY)
  target_sources(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}-release.rc)
  # windres does not see the manifest as a dependency of the .rc.
  set_property(SOURCE ${CMAKE_CURRENT_BINARY_DIR}/${target}-release.rc APPEND PROPERTY OBJECT_DEPENDS ${manifest})
  # No symbol table: the JPEG library's assembler objects name their source files by the
  # checkout's path in it, which no option maps.
  if(NOT MSVC)
    target_link_options(${target} PRIVATE -s)
  endif()
endfunction()
