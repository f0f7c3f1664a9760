# lirra_add_pulse_test(<name> SOURCES ... [LIBS ...] [SERIAL] [TIMING regex]): like lirra_add_test, for tests that use
# the shared test PulseAudio daemon. They change its default sink and source and load modules,
# so they hold one CTest resource lock and never run side by side (ctest -j).
include_guard(GLOBAL)
function(lirra_add_pulse_test name)
  cmake_parse_arguments(T "SERIAL" "TIMEOUT;TIMING" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 180)
  endif()
  set(serial)
  if(T_SERIAL)
    set(serial SERIAL)
  endif()
  set(timing)
  if(T_TIMING)
    set(timing TIMING ${T_TIMING})
  endif()
  lirra_add_test(${name} SOURCES ${T_SOURCES} LIBS Qt6::Network ${T_LIBS}
    LABELS audio TIMEOUT ${T_TIMEOUT} RESOURCE_LOCK lirra_test_pulse_daemon ${serial} ${timing})
endfunction()
