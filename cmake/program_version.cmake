# The program's version lives in one generated source of its own, so that the
# same objects make a program of another version by a relink. A program takes
# the normal version from the corvane_version archive (corvane_agent links
# it); a program linked with another version's object defines the symbol
# before the archive is searched, so the archive's member is never taken.

# Makes NAME, a library of KIND (STATIC or OBJECT) holding program_version.cpp for VERSION.
function(corvane_version_library name kind version)
  set(CORVANE_PROGRAM_VERSION "${version}")
  set(source "${PROJECT_BINARY_DIR}/generated/versions/${name}/program_version.cpp")
  configure_file("${PROJECT_SOURCE_DIR}/agent/base/program_version.cpp.in" "${source}" @ONLY)
  add_library(${name} ${kind} "${source}")
  target_link_libraries(${name} PRIVATE corvane_options)
endfunction()
