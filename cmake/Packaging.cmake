# The two ways the app ships, made together by scripts/package.sh:
#  - the Debian package (cpack -G DEB), the normal install, updated by the package manager.
#    Shared-library dependencies are computed by dpkg-shlibdeps; what the app loads at run
#    time without linking it — Qt's QML modules and platform plugins, the speech model — is
#    named here, the one list of them;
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
# Only the app: the tests, benchmarks and static libraries are never installed.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/")
include(CPack)
