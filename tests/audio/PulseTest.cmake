# lirra_add_pulse_test(<name> SOURCES ... [LIBS ...]): like lirra_add_test, for tests that use
# the shared test PulseAudio daemon. They change its default sink and source and load modules,
# so they hold one CTest resource lock and never run side by side (ctest -j).
include_guard(GLOBAL)
function(lirra_add_pulse_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE lirra_test_main lirra_core Qt6::Network ${T_LIBS})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS audio RESOURCE_LOCK lirra_test_pulse_daemon)
endfunction()
