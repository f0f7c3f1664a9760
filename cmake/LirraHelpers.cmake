# Adds every immediate sub-folder of the current source folder that has a CMakeLists.txt,
# so that an area can be added without touching its parent's list.
function(lirra_add_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# lirra_add_test(<name> SOURCES ... [LIBS ...] [LABELS label] [ENV VAR=VALUE ...] [TIMEOUT s] [RESOURCE_LOCK name] [SERIAL]
#                [LAUNCHER command...] [TIMING regex] [OPTIMIZED])
# Tests that change the shared test PulseAudio daemon's state take RESOURCE_LOCK lirra_test_pulse_daemon.
# LAUNCHER runs the program through a command (for discovery and for every case), for a test
# that needs something set up around the process, such as a display with a window manager.
# TIMING: the cases (Suite.Case) matching the regex measure against the clock; they also carry
# the label "timing", so that `ctest -L timing` runs them again and again under load.
# OPTIMIZED: the test's own code keeps the tree's optimisation in the sanitizer tree too (tests
# that compute their reference results themselves; see lirra_precompile_test).
# One GoogleTest executable, linked with the shared test main (QApplication, offscreen,
# private XDG folders), its cases discovered into CTest.
function(lirra_add_test name)
  cmake_parse_arguments(T "SERIAL;OPTIMIZED" "TIMEOUT;RESOURCE_LOCK;TIMING" "SOURCES;LIBS;LABELS;ENV;LAUNCHER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_LAUNCHER)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${T_LAUNCHER})
  endif()
  target_link_libraries(${name} PRIVATE lirra_test_main lirra_core ${T_LIBS})
  if(T_OPTIMIZED)
    lirra_precompile(${name})
  else()
    lirra_precompile_test(${name})
  endif()
  if(LIRRA_SANITIZE AND T_LABELS STREQUAL "no_asan")
    # Never run in the sanitizer tree: built there only on request, and not listed in CTest
    # (an unbuilt program would be listed as a failing placeholder).
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    # gtest_discover_tests flattens a list value into separate words, which would turn the
    # second label into a property name and swallow the properties after it: one label only.
    list(LENGTH T_LABELS label_count)
    if(label_count GREATER 1)
      message(FATAL_ERROR "lirra_add_test(${name}): give one label, not ${T_LABELS}")
    endif()
    list(APPEND props LABELS ${T_LABELS})
  endif()
  if(T_LABELS STREQUAL "no_asan")
    set_property(GLOBAL APPEND PROPERTY LIRRA_UNSANITIZED_TESTS ${name})
  else()
    set_property(GLOBAL APPEND PROPERTY LIRRA_SANITIZED_TESTS ${name})
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK ${T_RESOURCE_LOCK})
  endif()
  if(T_SERIAL)
    # Real-time end-to-end runs: nothing else competes for the CPU while they play speech.
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  set(env_props)
  foreach(e IN LISTS T_ENV)
    list(APPEND env_props ENVIRONMENT ${e})
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props} ${env_props})
  if(T_TIMING)
    # Runs in CTest after the discovered cases are known (${name}_TESTS lists them).
    set(labels ${T_LABELS} timing)
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_timing.cmake")
    file(WRITE "${script}"
      "foreach(t IN LISTS ${name}_TESTS)\n"
      "  if(t MATCHES [==[${T_TIMING}]==])\n"
      "    set_tests_properties(\"\${t}\" PROPERTIES LABELS \"${labels}\")\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endfunction()

# lirra_add_fuzzer(<name> SOURCES ... [LIBS ...]): a libFuzzer target, built with LIRRA_FUZZ=ON.
function(lirra_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY LIRRA_FUZZERS ${name})
endfunction()

# lirra_add_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark or timed-tool binary.
function(lirra_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  set_property(GLOBAL APPEND PROPERTY LIRRA_BENCHMARKS ${name})
endfunction()

# The Qt, QCoro and standard headers nearly every source file includes, parsed once for the
# whole tree: lirra_core builds the precompiled header and every other target reuses it (all
# are compiled with the same flags; only their own -D and -I differ, which the header's Qt and
# standard contents do not depend on). One header per target cost a gigabyte of disk per tree.
function(lirra_precompile target)
  if(target STREQUAL "lirra_core")
    target_precompile_headers(${target} PRIVATE
      <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QVariant> <QtCore/QDateTime>
      <QtCore/QPointer> <QtQml/QQmlEngine> <QtQuick/QQuickItem> <QtCore/QAbstractListModel>
      <QCoro/QCoroTask> <functional> <memory> <optional> <vector> <string>)
  else()
    target_precompile_headers(${target} REUSE_FROM lirra_core)
  endif()
endfunction()

# Test programs. In the sanitizer tree their own sources are compiled without optimisation: the
# app's code they drive stays optimised (the real-time speech tests need it), while test code is
# glue whose -O2 code generation under the sanitizers took two thirds of that tree's build time.
# They share the precompiled header of lirra_test_pch (tests/CMakeLists.txt), made with the same
# flags.
function(lirra_precompile_test target)
  if(NOT LIRRA_SANITIZE)
    lirra_precompile(${target})
    return()
  endif()
  target_compile_options(${target} PRIVATE -O0)
  if(target STREQUAL "lirra_test_pch")
    target_precompile_headers(${target} PRIVATE
      <QtCore/QObject> <QtCore/QString> <QtCore/QList> <QtCore/QVariant> <QtCore/QDateTime>
      <QtCore/QPointer> <QtQml/QQmlEngine> <QtQuick/QQuickItem> <QtCore/QAbstractListModel>
      <QCoro/QCoroTask> <functional> <memory> <optional> <vector> <string>
      <gtest/gtest.h> <QtTest/QSignalSpy> <QtTest/QTest>)
  else()
    target_precompile_headers(${target} REUSE_FROM lirra_test_pch)
  endif()
endfunction()

# Sources that include GLib headers must not see Qt's keyword macros first ("signals").
function(lirra_no_precompile target)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()
