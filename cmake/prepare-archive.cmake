# Run by cpack before it installs the component power: removes an earlier archive of the name
# that it makes now from the packages' folder, so that a cpack that fails leaves none there, then
# checks the release.
get_filename_component(packages "${CPACK_OUTPUT_FILE_PATH}" DIRECTORY)
set(power_archive "${CPACK_PACKAGE_FILE_NAME}.${CPACK_POWER_FORMAT}")
file(REMOVE "${packages}/${power_archive}")
include(${CMAKE_CURRENT_LIST_DIR}/cpack-release.cmake)
# CPack writes its record of the component, a .json file, where it then takes its package from,
# to copy it into the packages' folder: here the archive's name in its working folder, where the
# archive replaces the record.
set(CPACK_TEMPORARY_PACKAGE_FILE_NAME "${CPACK_TOPLEVEL_DIRECTORY}/${power_archive}")
