# The save editor's libFuzzer target, built only natively with clang. It compiles the
# editor and the commands it calls itself, so they carry the fuzzer's instrumentation.
# Long runs: build/editor-native/tests/editor/editor_fuzzer -max_len=16384 CORPUS SEEDS
if(WIN32 OR CMAKE_CROSSCOMPILING OR NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  return()
endif()
if(DEFINED JICHUAN_FUZZ AND NOT JICHUAN_FUZZ)
  return()
endif()

set(fuzz_root ${PROJECT_SOURCE_DIR})
add_executable(editor_fuzzer
  ${CMAKE_CURRENT_LIST_DIR}/editor_fuzzer.cpp
  ${fuzz_root}/editor/content_hash.cpp
  ${fuzz_root}/editor/save_layout.cpp
  ${fuzz_root}/editor/system_file.cpp
  ${fuzz_root}/editor/backup_folder.cpp
  ${fuzz_root}/editor/history.cpp
  ${fuzz_root}/editor/save_file.cpp
  ${fuzz_root}/editor/journal.cpp
  ${fuzz_root}/editor/save_editor.cpp
  ${fuzz_root}/editor/restore.cpp
  ${JICHUAN_ITEM_CATALOGUE_SOURCE}
  ${fuzz_root}/commands/values.cpp
  ${fuzz_root}/commands/conversions.cpp
  ${fuzz_root}/commands/text_commands.cpp
  ${fuzz_root}/commands/file_commands.cpp
  ${fuzz_root}/commands/file_system.cpp
  ${fuzz_root}/commands/file_splice.cpp
  ${fuzz_root}/commands/file_system_posix.cpp
  ${fuzz_root}/base/memory.cpp
  ${fuzz_root}/base/runtime_error.cpp
  ${fuzz_root}/commands/file_registry.cpp
  ${fuzz_root}/tools/save_maker.cpp)
jichuan_folder_includes(editor_fuzzer PRIVATE base commands editor tests tools)
add_dependencies(editor_fuzzer jichuan_item_catalogue)
set(editor_fuzz_flags -fsanitize=fuzzer,address,undefined)
target_compile_options(editor_fuzzer PRIVATE ${editor_fuzz_flags} -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
target_link_options(editor_fuzzer PRIVATE ${editor_fuzz_flags})

add_executable(editor_seeds ${CMAKE_CURRENT_LIST_DIR}/editor_seeds.cpp)
target_link_libraries(editor_seeds PRIVATE jichuan_save_maker)
set(editor_seed_folder ${CMAKE_CURRENT_BINARY_DIR}/editor_fuzz_seeds)
add_custom_command(
  OUTPUT ${editor_seed_folder}/seed0.bin
  COMMAND ${CMAKE_COMMAND} -E make_directory ${editor_seed_folder}
  COMMAND editor_seeds ${editor_seed_folder}
  DEPENDS editor_seeds
  COMMENT "Writing the editor fuzzer's seeds"
  VERBATIM)
add_custom_target(editor_fuzz_seed_files ALL DEPENDS ${editor_seed_folder}/seed0.bin)

# A short run in the test suite; new inputs go to a corpus in the build tree.
set(editor_corpus ${CMAKE_CURRENT_BINARY_DIR}/editor_corpus)
file(MAKE_DIRECTORY ${editor_corpus})
add_test(NAME editor_fuzz
  COMMAND editor_fuzzer -max_total_time=25 -max_len=16384 -rss_limit_mb=2048 -print_final_stats=1
          ${editor_corpus} ${editor_seed_folder})
set_tests_properties(editor_fuzz PROPERTIES LABELS fuzz TIMEOUT 120)
