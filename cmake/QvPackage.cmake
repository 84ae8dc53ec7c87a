# `cpack` in a build directory makes a Debian package of what `cmake --install`
# installs (on a machine with dpkg; other generators with `cpack -G`).

set(CPACK_PACKAGE_NAME "quendar-vosmerk")
set(CPACK_PACKAGE_VENDOR "Quendar and Vosmerk developers")
set(CPACK_PACKAGE_CONTACT "Quendar and Vosmerk developers <quendar-vosmerk@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Trains and applies a small feed-forward neural network")
set(CPACK_PACKAGE_DESCRIPTION
    "Quendar trains a network with one hidden layer by on-line back-propagation with momentum; Vosmerk prints the trained network's outputs for datasets. Both read and write fixed text layouts.")
set(CPACK_RESOURCE_FILE_README "${PROJECT_SOURCE_DIR}/README.md")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "science")
find_program(QV_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QV_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
