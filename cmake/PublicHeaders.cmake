# Every public header must compile on its own, seen only through the public
# include folders: one generated translation unit per header, built with
# everything else. A header that leans on an include it does not make, or on
# an internal header, breaks the build here.
set(quorlat_header_units)
foreach(library CheckCore ReferenceHealth QuorlatSupport)
  set(root ${PROJECT_SOURCE_DIR}/${library}/include)
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${root}/*.h)
  foreach(header ${headers})
    file(RELATIVE_PATH name ${root} ${header})
    string(REGEX REPLACE "[/.]" "_" unit ${name})
    set(unit ${CMAKE_BINARY_DIR}/public-headers/${unit}.cpp)
    file(CONFIGURE OUTPUT ${unit} CONTENT "#include \"${name}\"\n")
    list(APPEND quorlat_header_units ${unit})
  endforeach()
endforeach()
add_library(quorlat-public-headers OBJECT ${quorlat_header_units})
target_link_libraries(quorlat-public-headers PRIVATE CheckCore ReferenceHealth QuorlatSupport)
