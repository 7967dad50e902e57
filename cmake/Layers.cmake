# Each layer folder is reached only through the targets that own it: a target's include
# path holds a directory with a link to its own folder and nothing else, so an include of
# a folder the target does not link to is a compile error, not a silent dependency.
#
# jichuan_folder_includes(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...)
function(jichuan_folder_includes target scope)
  foreach(folder IN LISTS ARGN)
    set(root ${PROJECT_BINARY_DIR}/folders/${folder})
    if(NOT EXISTS ${root}/${folder})
      file(MAKE_DIRECTORY ${root})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()
