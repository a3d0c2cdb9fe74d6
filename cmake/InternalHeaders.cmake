# Fails when a source outside a library includes one of that library's
# internal headers (the headers beside its sources, outside include/).
#
#   cmake -DROOT=DIR -DLIBRARIES="A;B" -DSCAN="A;B;App;tools" -P InternalHeaders.cmake
#
# LIBRARIES are the folders of the libraries under ROOT; SCAN the folders
# whose .h and .cpp files are read. A library's own sources may include its
# internal headers; tests are not scanned (they test internals).
cmake_minimum_required(VERSION 3.25)
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
if(NOT ROOT OR NOT LIBRARIES OR NOT SCAN)
  message(FATAL_ERROR "InternalHeaders.cmake: say ROOT, LIBRARIES and SCAN")
endif()

set(internal)
foreach(library ${LIBRARIES})
  file(GLOB_RECURSE headers RELATIVE ${ROOT} ${ROOT}/${library}/*.h)
  foreach(header ${headers})
    if(NOT header MATCHES "^${library}/include/")
      list(APPEND internal ${header})
    endif()
  endforeach()
endforeach()

set(problems)
foreach(folder ${SCAN})
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" name "${line}")
      if(name IN_LIST internal)
        string(REGEX MATCH "^[^/]+" owner "${name}")
        if(NOT file MATCHES "^${owner}/")
          list(APPEND problems "  ${file} includes ${name}, internal to ${owner}")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n" text)
  message(FATAL_ERROR "Internal headers included from outside their library "
                      "(make the header public, or reach it through a public one):\n${text}")
endif()
message(STATUS "No internal header is included from outside its library")
