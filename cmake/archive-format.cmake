# Read by cpack for each generator, before it starts. The archives come from the generator
# External alone, from its install of the component power, in a format that this project writes:
# any other generator or format, or External without its install, stops cpack, with how to get
# each package.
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
list(FIND CPACK_POWER_FORMATS "${CPACK_POWER_FORMAT}" format)
if(format EQUAL -1)
  message(FATAL_ERROR "cpack: CPACK_POWER_FORMAT is \"${CPACK_POWER_FORMAT}\", a format not "
                      "written here. ${how_to_package}")
endif()
if(NOT CPACK_EXTERNAL_ENABLE_STAGING)
  message(FATAL_ERROR "cpack: CPACK_EXTERNAL_ENABLE_STAGING is "
                      "\"${CPACK_EXTERNAL_ENABLE_STAGING}\": the generator External then "
                      "installs nothing to write. ${how_to_package}")
endif()
