# Stops configuring where the path of the source or the build folder holds one of characters, a
# string of single characters, naming those it holds and the reason why they break the build.
function(check_folder_names characters reason)
  string(LENGTH "${characters}" count)
  math(EXPR last "${count} - 1")
  set(held "")
  foreach(index RANGE ${last})
    string(SUBSTRING "${characters}" ${index} 1 character)
    string(FIND "${CMAKE_SOURCE_DIR}${CMAKE_BINARY_DIR}" "${character}" found)
    if(found GREATER -1)
      string(APPEND held " ${character}")
    endif()
  endforeach()
  if(held)
    message(FATAL_ERROR "The path of the source or the build folder holds the characters"
                        "${held}, and ${reason}: build in a folder whose path holds none of them"
                        "\n  source: ${CMAKE_SOURCE_DIR}\n  build: ${CMAKE_BINARY_DIR}")
  endif()
endfunction()
