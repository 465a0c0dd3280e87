# One static library per source folder. Sources are found by glob so that adding a
# file to a folder needs no edit here; CONFIGURE_DEPENDS re-globs on every build.
function(corvelle_library name folder)
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  if(NOT sources)
    # A layer without code yet still has to exist as a target for those above it.
    set(sources ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# Writes the project version into an ELF note of the executable, where the program
# reads it back from its own file at run time.
function(corvelle_add_version_note target)
  set(note_source ${CMAKE_BINARY_DIR}/generated/${target}_version_note.c)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version_note.c.in ${note_source} @ONLY)
  target_sources(${target} PRIVATE ${note_source})
endfunction()
