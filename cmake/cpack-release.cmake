# Run by cpack before it installs for each archive. The packages are of the build's record of the
# release (cmake/release.cmake), which must be of the changelog as it is now; its time goes to the
# programs' strip and the archives' entries through SOURCE_DATE_EPOCH.
if(NOT CPACK_POWER_PYTHON)
  message(FATAL_ERROR "cpack: Python 3 not found (Debian: python3), which writes the archives")
endif()
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_folder)
file(SHA256 ${CPACK_POWER_CHANGELOG} changelog_now)
if(NOT changelog_now STREQUAL CPACK_POWER_CHANGELOG_SHA256)
  message(FATAL_ERROR "cpack: ${CPACK_POWER_CHANGELOG} has changed since the build read it: "
                      "build again (cmake --build ${build_folder}), then run cpack")
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
if(DEFINED ENV{SOURCE_DATE_EPOCH} AND
   (NOT epoch MATCHES "^[0-9]+$" OR NOT epoch EQUAL CPACK_POWER_RELEASE_TIME))
  message(FATAL_ERROR "cpack: SOURCE_DATE_EPOCH is \"${epoch}\", but ${build_folder} is "
                      "configured for the release time ${CPACK_POWER_RELEASE_TIME}: configure it "
                      "again under this SOURCE_DATE_EPOCH, or unset it")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_POWER_RELEASE_TIME})
