# Fixed texts kept as files in the source tree and compiled into a library.
#
# quorlat_embed_texts(TARGET FUNCTION FILE...) adds to TARGET a generated
# source that defines
#   std::string_view FUNCTION(std::string_view fileName)
# (FUNCTION may be namespace-qualified), which gives the bytes of the named
# file (its name without folder) and an empty view for any other name. The
# one line feed that ends each file is not part of its text. The source is
# generated again whenever one of the files changes.
function(quorlat_embed_texts target function)
  set(files ${ARGN})
  string(MAKE_C_IDENTIFIER "${target}_${function}" stem)
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${stem}.cpp")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DFUNCTION=${function}" "-DFILES=${files}"
            -P "${PROJECT_SOURCE_DIR}/cmake/EmbedTextsScript.cmake"
    DEPENDS ${files} "${PROJECT_SOURCE_DIR}/cmake/EmbedTextsScript.cmake"
    COMMENT "Embedding texts for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE "${output}")
endfunction()
