# Shared build helpers for the subsystems, tools, tests, benchmarks and fuzzers.

set(TALVENOR_WARNINGS -Wall -Wextra)
if(TALVENOR_WERROR)
  list(APPEND TALVENOR_WARNINGS -Werror)
endif()

if(TALVENOR_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TALVENOR_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(TALVENOR_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(TALVENOR_FUZZ)
  add_custom_target(talvenor_fuzzers)
  add_custom_target(talvenor_sanitize_tests)
endif()

# Our own targets get the warning flags; third-party headers come in as system includes.
function(talvenor_warnings target)
  target_compile_options(${target} PRIVATE ${TALVENOR_WARNINGS})
endfunction()

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt.
function(talvenor_add_children dir)
  file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    get_filename_component(leaf ${child} NAME)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt AND
       (NOT TALVENOR_ONLY OR leaf IN_LIST TALVENOR_ONLY OR leaf MATCHES "^(base|platform|reg|support)$"))
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# talvenor_test(NAME name SOURCES ... LIBS ... [TIMEOUT s] [ENV K=V ...] [LABELS ...])
# One GoogleTest program, one ctest entry. Widgets run on the offscreen platform.
# LABELS sanitize: the program also runs under ASan+UBSan in CI's clang build.
function(talvenor_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  talvenor_warnings(${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TALVENOR_BUILD_DIR=${CMAKE_BINARY_DIR};${T_ENV}")
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  # Tests labelled "sanitize" also run in the clang sanitizer build of CI.
  if(TALVENOR_FUZZ AND "sanitize" IN_LIST T_LABELS)
    add_dependencies(talvenor_sanitize_tests ${T_NAME})
  endif()
endfunction()

# talvenor_main_window_test(NAME name SOURCES ... [LIBS ...] [TIMEOUT s] [ENV K=V ...] [LABELS ...])
# A test program on the main window's fixture (tests/mainwnd/main_dlg_fixture.h): the
# window over the fake film player, speech engine and mixer, with the build's default
# skin, no mounted discs and the null sound output. LIBS and ENV add to those.
function(talvenor_main_window_test)
  cmake_parse_arguments(M "" "NAME;TIMEOUT" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  if(NOT M_TIMEOUT)
    set(M_TIMEOUT 240)
  endif()
  talvenor_test(NAME ${M_NAME} SOURCES ${M_SOURCES}
    LIBS tv_mainwnd tv_playback_fake tv_speech_fake tv_audio_testing tv_test_support ${M_LIBS} Qt6::Test
    TIMEOUT ${M_TIMEOUT} LABELS ${M_LABELS}
    ENV TALVENOR_MOUNT_TABLE=/dev/null TALVENOR_AUDIO_OUTPUT=null ${M_ENV})
  target_include_directories(${M_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/mainwnd)
  add_dependencies(${M_NAME} tv_skin_ani)
endfunction()

# talvenor_player_walk(NAME name SCRIPT file.py TIMEOUT s [NEEDS target ...])
# A run of the installed player under its own Xvfb, driven by a walk of
# tests/e2e/player_harness.py; it installs the build and makes the demo disc in its own
# work folder, so it needs the player and the demo tools (and the NEEDS targets).
# Label "e2e"; 77 (a program it needs is missing) is a skip.
function(talvenor_player_walk)
  cmake_parse_arguments(W "" "NAME;SCRIPT;TIMEOUT" "NEEDS" ${ARGN})
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(NOT Python3_Interpreter_FOUND)
    return()
  endif()
  foreach(target talvenor-ani talvenor-reg talvenor-c42 talvenor-grammar talvenor-vcd ${W_NEEDS})
    if(NOT TARGET ${target})
      return()
    endif()
  endforeach()
  add_test(NAME ${W_NAME}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/${W_SCRIPT}
            --build ${CMAKE_BINARY_DIR} --source ${CMAKE_SOURCE_DIR}
            --work ${CMAKE_CURRENT_BINARY_DIR}/${W_NAME} --cmake ${CMAKE_COMMAND})
  set_tests_properties(${W_NAME} PROPERTIES LABELS e2e TIMEOUT ${W_TIMEOUT} SKIP_RETURN_CODE 77)
endfunction()

# talvenor_fuzzer(NAME name SOURCES ... LIBS ... [SEED_COMMAND cmd args...])
# Only in a TALVENOR_FUZZ build. The ctest entry (label "fuzz") runs the target for
# SECONDS (default TALVENOR_FUZZ_SECONDS) on a fresh corpus, seeded by SEED_COMMAND when given (it is
# called with the corpus folder as its last argument).
function(talvenor_fuzzer)
  if(NOT TALVENOR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "NAME;SECONDS" "SOURCES;LIBS;SEED_COMMAND" ${ARGN})
  if(NOT F_SECONDS)
    set(F_SECONDS ${TALVENOR_FUZZ_SECONDS})
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  add_dependencies(talvenor_fuzzers ${F_NAME})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${F_NAME}.corpus)
  add_test(NAME ${F_NAME}
    COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-fuzzer.sh $<TARGET_FILE:${F_NAME}> ${corpus}
            ${F_SECONDS} ${F_SEED_COMMAND})
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz
    TIMEOUT 900 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# talvenor_bench(NAME name SOURCES ... LIBS ...): a benchmark program, built, never run by ctest.
function(talvenor_bench)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${B_NAME} ${B_SOURCES})
  talvenor_warnings(${B_NAME})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS})
  if(TARGET benchmark::benchmark)
    target_link_libraries(${B_NAME} PRIVATE benchmark::benchmark)
  endif()
endfunction()
