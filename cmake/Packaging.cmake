# The two ways the app ships, made together by scripts/package.sh:
#  - the Debian package (cpack -G DEB), the normal install, updated by the package manager.
#    Its dependencies are, together:
#    - the linked libraries', computed by dpkg-shlibdeps on the app;
#    - the lazily opened libraries' (recording, speech, calendars): the build finds the package
#      of each one where it makes their stubs, with dpkg-shlibdeps too (cmake/LazyStubs.cmake),
#      and they are added when the package is made (below);
#    - what the app loads at run time without either — Qt's QML modules and platform plugins,
#      the speech model — named here, the one list of them;
#  - the self-updating folder archive: the same installed files under one folder, with the
#    folder marker the updater looks for, needing the same Debian packages.
set(LIRRA_RUNTIME_PACKAGES
  qt6-qpa-plugins
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  libqt6svg6
  pocketsphinx-en-us)
# Helpful, not required: the sound server and the calendar service.
set(LIRRA_RECOMMENDED_PACKAGES "pulseaudio | pipewire-pulse, evolution-data-server")
# Only for a Wayland session without XWayland: the app opens its windows on X11 wherever an X
# display answers (XWayland's too), whether or not Qt's Wayland plugin is installed.
set(LIRRA_SUGGESTED_PACKAGES "qt6-wayland")

# Modes are set here, not taken from the packager's umask: folders the install makes are 0755
# (files and programs get CMake's fixed 0644 and 0755).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})

list(JOIN LIRRA_RUNTIME_PACKAGES ", " lirra_depends)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lirra-notes)
set(CPACK_PACKAGE_VENDOR Taldrix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Meeting notes recorded, transcribed and summarised on this computer")
# Lines of at most 80 characters, as Debian's package descriptions are shown.
set(CPACK_PACKAGE_DESCRIPTION "Lirra Notes records a meeting (the microphone and the computer's own audio),
transcribes it live on this computer, tells the speakers apart, keeps the notes
you type and writes an enhanced note with a local language model. Nothing
leaves the machine.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://taldrix.com/lirra-notes/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Taldrix <lirra-notes@taldrix.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${lirra_depends}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${LIRRA_RECOMMENDED_PACKAGES}")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "${LIRRA_SUGGESTED_PACKAGES}")
# Only the app: the tests, benchmarks and static libraries are never installed.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

# The lazily opened libraries' packages exist only once the app is built: cpack reads them from
# the lists the build wrote (soname, path, dependency per line), and refuses to make a package
# without one of them. scripts/package.sh builds the app first.
get_property(lirra_lazy_manifests GLOBAL PROPERTY LIRRA_LAZY_LIBRARY_MANIFESTS)
file(WRITE "${CMAKE_BINARY_DIR}/lazy-library-manifests.txt" "")
foreach(manifest IN LISTS lirra_lazy_manifests)
  file(APPEND "${CMAKE_BINARY_DIR}/lazy-library-manifests.txt" "${manifest}\n")
endforeach()
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/CPackLazyDepends.cmake")
file(WRITE "${CPACK_PROJECT_CONFIG_FILE}" [=[
# Written by cmake/Packaging.cmake: adds the lazily opened libraries' packages to the Depends.
file(STRINGS "]=] "${CMAKE_BINARY_DIR}/lazy-library-manifests.txt" [=[" manifests)
set(lazy_depends "")
foreach(manifest IN LISTS manifests)
  if(NOT EXISTS "${manifest}")
    message(FATAL_ERROR "${manifest} is missing: build the app before packaging it")
  endif()
  file(STRINGS "${manifest}" lines)
  foreach(line IN LISTS lines)
    string(REPLACE "	" ";" fields "${line}")
    list(GET fields 0 soname)
    list(LENGTH fields count)
    set(dependency "")
    if(count GREATER 2)
      list(GET fields 2 dependency)
    endif()
    if(dependency STREQUAL "")
      message(FATAL_ERROR "No Debian package was found for ${soname}, which the app opens (${manifest})")
    endif()
    list(APPEND lazy_depends "${dependency}")
  endforeach()
endforeach()
if(CPACK_GENERATOR STREQUAL "DEB" AND lazy_depends)
  list(JOIN lazy_depends ", " lazy_depends)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}, ${lazy_depends}")
endif()
]=])
include(CPack)
