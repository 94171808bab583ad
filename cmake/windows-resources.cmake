# Gives a Windows program the version information that Explorer shows, for version
# MAJOR.MINOR.PATCH, and the manifest that Windows reads at the start.
enable_language(RC)
if(MINGW)
  refuse_in_folder_names([['$`&|<>()?]]
                         "windres hands the paths to a shell, which reads them as its own")
  stop_on_refused_folder_names()
endif()
function(add_windows_resources target version)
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
