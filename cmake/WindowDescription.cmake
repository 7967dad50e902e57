# jichuan_window_description(TARGET <target> SOURCES <window files...> HANDLERS <list file>)
#
# Builds the window description stream from its sources with tools/describe.py at
# build time and adds the generated C++ source (the stream as kWindowDescription and
# the handler table kHandlerTable, description/handler_table.h) to the target. The
# tool runs on the build host, so cross builds work alike; it names every file it
# read, pictures included, in a depfile, so editing any of them rebuilds the stream.
# The stream itself is left beside the source as <target>_window_description.bin.

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Cached so that every directory sees it, wherever this file was included.
set(JICHUAN_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "The build host's Python 3")

function(jichuan_window_description)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;HANDLERS" "SOURCES")
  if(NOT ARG_TARGET OR NOT ARG_SOURCES OR NOT ARG_HANDLERS)
    message(FATAL_ERROR "jichuan_window_description needs TARGET, SOURCES and HANDLERS")
  endif()

  set(sources)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND sources ${source})
  endforeach()
  get_filename_component(handlers ${ARG_HANDLERS} ABSOLUTE)
  get_filename_component(tool ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/describe.py ABSOLUTE)
  get_filename_component(catalogue_tool ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../tools/catalogue.py ABSOLUTE)

  set(base ${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_window_description)
  add_custom_command(
    OUTPUT ${base}.cpp ${base}.bin
    COMMAND ${JICHUAN_PYTHON} ${tool} build ${sources} --handlers ${handlers}
      -o ${base}.bin --cpp ${base}.cpp --depfile ${base}.d
    DEPENDS ${tool} ${catalogue_tool} ${sources} ${handlers}
    DEPFILE ${base}.d
    COMMENT "Building the window description of ${ARG_TARGET}"
    VERBATIM)
  target_sources(${ARG_TARGET} PRIVATE ${base}.cpp)
  target_link_libraries(${ARG_TARGET} PRIVATE jichuan_description)
  set_property(TARGET ${ARG_TARGET} PROPERTY JICHUAN_WINDOW_DESCRIPTION_STREAM ${base}.bin)
endfunction()
