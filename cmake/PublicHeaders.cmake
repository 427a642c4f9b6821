# The headers a host includes, and where it finds them: an installed tree
# has each as include/pcxfilter/[FOLDER/]NAME, and a host includes
# <pcxfilter/[FOLDER/]NAME> with include/ on its include path.  The headers
# reach each other in that form too.
#
# In the source tree they live beside their code (host/, hostkit/,
# standins/), where the module's own sources include them by their source
# path.  So that the host kit, pcxconv and the example host build in the
# tree as a host builds against an installed copy, the build folder has an
# include/ folder of the same shape, whose files forward to the sources;
# targets reach it through pcxfilter::interface.
include(GNUInstallDirs)

set(PCX_BUILD_INCLUDEDIR ${PROJECT_BINARY_DIR}/include)

# pcx_public_headers([FOLDER folder] FILES header...): the headers, paths
# relative to the current source folder, as <pcxfilter/[folder/]NAME>: a
# forwarding header in the build folder's include/, and the header itself
# installed there.
function(pcx_public_headers)
  cmake_parse_arguments(ARG "" "FOLDER" "FILES" ${ARGN})
  set(folder pcxfilter)
  if(ARG_FOLDER)
    string(APPEND folder /${ARG_FOLDER})
  endif()
  foreach(header IN LISTS ARG_FILES)
    get_filename_component(source ${header} ABSOLUTE)
    get_filename_component(name ${header} NAME)
    # (file(CONFIGURE) rewrites it only when it changes, so that nothing
    # rebuilds for a fresh configure.)
    file(CONFIGURE OUTPUT ${PCX_BUILD_INCLUDEDIR}/${folder}/${name} CONTENT
      "/* Build folder only: <${folder}/${name}> as an installed tree has it. */\n#include \"${source}\"\n" @ONLY)
    install(FILES ${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/${folder})
  endforeach()
endfunction()
