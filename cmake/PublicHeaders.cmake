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

# ... and no source outside a library includes one of its internal headers
# (the application and the probe find them through the repository root, so
# only this check keeps them out). Runs with every build of the check.
set(quorlat_libraries CheckCore ReferenceHealth QuorlatSupport)
add_custom_target(quorlat-internal-headers
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} "-DLIBRARIES=${quorlat_libraries}"
          "-DSCAN=${quorlat_libraries};QuorlatCheck;QuorlatCheckBridge;tools;bench"
          -P ${PROJECT_SOURCE_DIR}/cmake/InternalHeaders.cmake
  COMMENT "Checking that no internal header is included from outside its library"
  VERBATIM)
add_dependencies(quorlat-public-headers quorlat-internal-headers)
