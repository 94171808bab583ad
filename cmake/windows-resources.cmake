# Gives a Windows program the version information that Explorer shows, for version
# MAJOR.MINOR.PATCH in its numeric fields and the release, such as 1.0.0~rc1, in its texts, and the
# manifest that Windows reads at the start.
enable_language(RC)
if(MINGW)
  refuse_in_folder_names("${power_windres_refused}" "${power_windres_step}")
  # The tests run under Wine, unless configuring leaves them out.
  if(CMAKE_CROSSCOMPILING_EMULATOR AND NOT (DEFINED BUILD_TESTING AND NOT BUILD_TESTING))
    refuse_in_folder_names("${power_wine_refused}"
                           "${power_wine_step}; -DBUILD_TESTING=OFF leaves the tests out")
  endif()
  stop_on_refused_folder_names()
endif()
function(add_windows_resources target version release)
  # MAJOR,MINOR,PATCH, as VERSIONINFO takes it.
  string(REPLACE "." "," version_commas ${version})
  set(manifest ${PROJECT_SOURCE_DIR}/src/power-win32.manifest)
  set(resources ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/src/power-win32.rc.in ${resources} @ONLY)
  target_sources(${target} PRIVATE ${resources})
  if(MSVC)
    # Visual Studio's linker embeds a manifest of its own, merged with this one.
    target_sources(${target} PRIVATE ${manifest})
  else()
    set_source_files_properties(${resources} PROPERTIES
      COMPILE_DEFINITIONS POWER_EMBED_MANIFEST OBJECT_DEPENDS ${manifest})
  endif()
endfunction()
