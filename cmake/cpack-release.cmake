# Read by cpack before it starts: the generator External alone, in a format written here, makes the
# archive, of the build's release, which must still be debian/changelog's; it is written once,
# where CPack would write its record of the component, whence CPack copies it.
cmake_policy(VERSION 3.25)
list(JOIN CPACK_POWER_FORMATS ", " formats)
string(CONCAT how_to_package
  "The archives come from cpack's generator External, its default, in the format that "
  "-D CPACK_POWER_FORMAT=… chooses, one of ${formats}: tar.gz by default, zip for Windows; "
  "`cpack --preset default -D CPACK_POWER_FORMAT=tar.xz` makes a .tar.xz. The .deb comes from "
  "Debian's tools, `dpkg-buildpackage -us -uc -b`, and so does the source package, with -S.")
if(NOT CPACK_GENERATOR STREQUAL "External")
  message(FATAL_ERROR "cpack: the generator ${CPACK_GENERATOR} makes no package of power. "
                      "${how_to_package}")
endif()
if(NOT CPACK_POWER_FORMAT IN_LIST CPACK_POWER_FORMATS)
  message(FATAL_ERROR "cpack: CPACK_POWER_FORMAT is \"${CPACK_POWER_FORMAT}\", a format not "
                      "written here. ${how_to_package}")
endif()
if(NOT CPACK_EXTERNAL_ENABLE_STAGING)
  message(FATAL_ERROR "cpack: CPACK_EXTERNAL_ENABLE_STAGING is "
                      "\"${CPACK_EXTERNAL_ENABLE_STAGING}\": the generator External then "
                      "installs nothing to write. ${how_to_package}")
endif()
# An earlier archive of the name goes first, so that a cpack that fails leaves none.
set(CPACK_TEMPORARY_PACKAGE_FILE_NAME "${CPACK_PACKAGE_FILE_NAME}.${CPACK_POWER_FORMAT}")
file(REMOVE "${CPACK_PACKAGE_DIRECTORY}/${CPACK_TEMPORARY_PACKAGE_FILE_NAME}")
string(PREPEND CPACK_TEMPORARY_PACKAGE_FILE_NAME "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/")
if(NOT CPACK_POWER_PYTHON)
  message(FATAL_ERROR "cpack: Python 3 not found (Debian: python3), which writes the archives")
endif()

include(${CMAKE_CURRENT_LIST_DIR}/release.cmake)
read_release(${CPACK_POWER_CHANGELOG} ${CPACK_POWER_VERSION})
if(NOT POWER_DPKG_PARSECHANGELOG)
  message(FATAL_ERROR "cpack: dpkg-parsechangelog not found (Debian: dpkg-dev), which reads the "
                      "release from ${CPACK_POWER_CHANGELOG}")
endif()
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_folder)
if(NOT "${power_debian_version} ${power_release_time}" STREQUAL
   "${CPACK_POWER_DEBIAN_VERSION} ${CPACK_POWER_RELEASE_TIME}")
  message(FATAL_ERROR "cpack: ${build_folder} is built for the release "
                      "\"${CPACK_POWER_DEBIAN_VERSION}\" of the time "
                      "\"${CPACK_POWER_RELEASE_TIME}\", but the release is now "
                      "${power_debian_version} of ${power_release_time}, from "
                      "${power_release_origin}: after a change of the changelog, build again "
                      "(cmake --build ${build_folder}); run cpack under the build's "
                      "SOURCE_DATE_EPOCH, or none where it had none")
endif()
# The programs' strip and the archive's entries take the release's time.
set(ENV{SOURCE_DATE_EPOCH} ${CPACK_POWER_RELEASE_TIME})
