# Libraries the app needs only for part of its work (recording, calendars, speech) are opened
# on the first call of one of their functions instead of at start-up (see
# src/platform/lazyload/LazyLibrary.h for how and why). Off, or on a processor without stubs,
# they are linked as usual.
option(LIRRA_LAZY_LIBRARIES "Open the recording, calendar and speech libraries on first use" ON)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(LIRRA_LAZY_STUBS_SUPPORTED TRUE)
  enable_language(ASM)
else()
  set(LIRRA_LAZY_STUBS_SUPPORTED FALSE)
endif()

# The loader the stubs call (and what tells which libraries are open).
set(_lazyload_dir ${CMAKE_CURRENT_LIST_DIR}/../src/platform/lazyload)
add_library(lirra_lazyload STATIC ${_lazyload_dir}/LazyLibrary.cpp ${_lazyload_dir}/LazyLibrary.h)
if(LIRRA_LAZY_STUBS_SUPPORTED)
  target_sources(lirra_lazyload PRIVATE ${_lazyload_dir}/LazyTrampoline_x86_64.S)
  set_source_files_properties(${_lazyload_dir}/LazyTrampoline_x86_64.S PROPERTIES
    COMPILE_OPTIONS -Wno-unused-command-line-argument)
endif()
set_target_properties(lirra_lazyload PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(lirra_lazyload PUBLIC ${_lazyload_dir}/../..)
target_link_libraries(lirra_lazyload PUBLIC ${CMAKE_DL_LIBS})
# Names the package of each lazily opened library (cmake/LazyStubs.cmake); without it the
# messages name the library file instead, and no Debian package can be made.
find_program(LIRRA_DPKG_SHLIBDEPS dpkg-shlibdeps)

# lirra_lazy_library(<target> FROM <target> LIBRARIES <name>... [WARM] [FILTER <regex>] [EXCLUDE <regex>]
#                    [LINK <target or library>...])
# <target> gives what FROM gives (headers, compile options) and, for each library lib<name>.so
# among FROM's libraries (or each <name> that is a shared-library target of this build), a stub
# for every function that library exports, the library opened on the first call (FILTER: only
# the functions whose names match; EXCLUDE: not those that match). FROM's other libraries are left out (they come in as
# dependencies of the lazily opened ones); LINK names those the code calls itself, linked as
# usual. WARM: opened in the background soon after start-up (LazyLibraries::warmUp), for
# libraries every recording needs. The code asks LazyLibraries::unopened("<target>") before it
# calls into them. The package each library comes from is written to <target>/libraries.tsv
# in the build folder; the libraries.tsv of every group of installed libraries (not of this
# build) is listed in the global property LIRRA_LAZY_LIBRARY_MANIFESTS, which the package's
# dependencies are made from (cmake/Packaging.cmake).
function(lirra_lazy_library target)
  cmake_parse_arguments(L "WARM" "FROM;FILTER;EXCLUDE" "LIBRARIES;LINK" ${ARGN})
  if(NOT LIRRA_LAZY_LIBRARIES OR NOT LIRRA_LAZY_STUBS_SUPPORTED)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${L_FROM} ${L_LINK} lirra_lazyload)
    return()
  endif()
  get_target_property(from_libraries ${L_FROM} INTERFACE_LINK_LIBRARIES)
  set(files "")
  set(installed TRUE)
  foreach(name IN LISTS L_LIBRARIES)
    set(file "")
    if(TARGET ${name})
      set(file "$<TARGET_FILE:${name}>")
      set(installed FALSE)
    else()
      foreach(candidate IN LISTS from_libraries)
        get_filename_component(base "${candidate}" NAME)
        if(base STREQUAL "lib${name}.so")
          set(file "${candidate}")
        endif()
      endforeach()
    endif()
    if(NOT file)
      message(FATAL_ERROR "lirra_lazy_library(${target}): lib${name}.so is not among ${L_FROM}'s libraries: ${from_libraries}")
    endif()
    list(APPEND files "${file}")
  endforeach()

  set(dir "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  file(MAKE_DIRECTORY "${dir}")
  # "|" between the files: a ";" would split the command's argument.
  string(REPLACE ";" "|" files_argument "${files}")
  set(shlibdeps "")
  if(installed AND LIRRA_DPKG_SHLIBDEPS)
    set(shlibdeps "${LIRRA_DPKG_SHLIBDEPS}")
  endif()
  if(installed)
    set_property(GLOBAL APPEND PROPERTY LIRRA_LAZY_LIBRARY_MANIFESTS "${dir}/libraries.tsv")
  endif()
  add_custom_command(OUTPUT "${dir}/stubs.S" "${dir}/table.cpp" "${dir}/libraries.tsv"
    COMMAND ${CMAKE_COMMAND} "-DFILES=${files_argument}" -DGROUP=${target} -DWARM=${L_WARM} "-DFILTER=${L_FILTER}" "-DEXCLUDE=${L_EXCLUDE}"
            -DNM=${CMAKE_NM} -DOBJDUMP=${CMAKE_OBJDUMP} -DCC=${CMAKE_C_COMPILER} "-DSHLIBDEPS=${shlibdeps}" -DOUT=${dir}
            -P ${PROJECT_SOURCE_DIR}/cmake/LazyStubs.cmake
    DEPENDS ${files} ${PROJECT_SOURCE_DIR}/cmake/LazyStubs.cmake
    COMMENT "Lazy-loading stubs for ${L_LIBRARIES}"
    VERBATIM)
  add_library(${target} STATIC "${dir}/stubs.S" "${dir}/table.cpp")
  # The compile options every target shares (-pthread, sanitizers) mean nothing to the assembler.
  set_source_files_properties("${dir}/stubs.S" PROPERTIES LANGUAGE ASM COMPILE_OPTIONS -Wno-unused-command-line-argument)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_link_libraries(${target} PUBLIC lirra_lazyload ${L_LINK})
  foreach(property INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(value ${L_FROM} ${property})
    if(value)
      set_property(TARGET ${target} APPEND PROPERTY ${property} ${value})
    endif()
  endforeach()
endfunction()
