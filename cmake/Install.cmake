# Installation and packaging: the module with the stand-in libraries it
# imports, the C interface header, the host kit, the page reader, pcxconv and its manual page;
# the CMake package (find_package(pcxfilter CONFIG)), the pkg-config files and
# the CPack archives.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(PCX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/pcxfilter)
set(PCX_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(PCX_PACKAGING_DIR ${PROJECT_BINARY_DIR}/packaging)

# ---------------------------------------------------------------------------
# Libraries and programs

# A host loads the module by path.  On Windows it lies beside the programs,
# where LoadLibrary looks first; elsewhere in the library folder under the
# name its SONAME gives, the file the run-time linker would pick.
if(WIN32)
  set(PCX_MODULE_DIR ${CMAKE_INSTALL_BINDIR})
  set(PCX_MODULE_NAME $<TARGET_FILE_NAME:pcxfilter>)
else()
  set(PCX_MODULE_DIR ${CMAKE_INSTALL_LIBDIR})
  set(PCX_MODULE_NAME $<TARGET_SONAME_FILE_NAME:pcxfilter>)
  # The module finds the stand-ins it imports beside itself, wherever the
  # tree is installed or unpacked.
  set_target_properties(pcxfilter PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
set(PCX_MODULE_FILE ${PCX_MODULE_DIR}/${PCX_MODULE_NAME})

# What a host builds against goes into the package's export sets, under the
# names it has as pcxfilter::NAME.  The module is installed but not
# exported: see pcxfilterConfig.cmake.in for pcxfilter::module.
set_target_properties(pcxhostcore PROPERTIES EXPORT_NAME hostcore)
set_target_properties(pcxhostkit PROPERTIES EXPORT_NAME hostkit)
set(pcx_install_destinations
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS pcxfilter ${pcx_install_destinations})
install(TARGETS pcxfilter_interface pcxhostcore pcxhostkit EXPORT pcxfilterTargets ${pcx_install_destinations})
if(TARGET pcxwinapi)
  # Only the module links the Windows API stand-in: no link name for hosts.
  install(TARGETS pcxwinapi LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_SKIP)
endif()
# The writers that need libraries of their own: each in a set of its own,
# which the package loads only where those libraries are found.
foreach(writer IN ITEMS png tiff pdf)
  if(TARGET pcxhostkit_${writer})
    string(SUBSTRING ${writer} 0 1 first)
    string(TOUPPER ${first} first)
    string(SUBSTRING ${writer} 1 -1 rest)
    set_target_properties(pcxhostkit_${writer} PROPERTIES EXPORT_NAME hostkit_${writer})
    install(TARGETS pcxhostkit_${writer} EXPORT pcxfilter${first}${rest}Targets ${pcx_install_destinations})
    install(EXPORT pcxfilter${first}${rest}Targets NAMESPACE pcxfilter:: DESTINATION ${PCX_INSTALL_CMAKEDIR})
  endif()
endforeach()

# The page reader, for callers in any language, finds the module beside
# itself: in the library folder, on Windows among the programs.
set_target_properties(pcxpages PROPERTIES EXPORT_NAME pages)
install(TARGETS pcxpages EXPORT pcxfilterTargets ${pcx_install_destinations})
if(NOT WIN32)
  set_target_properties(pcxpages PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

# pcxconv finds the module beside itself or in ../lib, and the host-library
# stand-in it links through its run path.
if(TARGET pcxconv)
  install(TARGETS pcxconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES docs/pcxconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  if(NOT WIN32)
    file(RELATIVE_PATH pcx_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    set_target_properties(pcxconv PROPERTIES INSTALL_RPATH "$ORIGIN/${pcx_bin_to_lib}")
  endif()
  if(PCX_BUILD_TESTS AND NOT WIN32)
    add_test(NAME Packaging.ManualAgreesWithHelp
      COMMAND bash ${PROJECT_SOURCE_DIR}/packaging/check-manual.sh $<TARGET_FILE:pcxconv>
        ${PROJECT_SOURCE_DIR}/docs/pcxconv.1)
  endif()
endif()

# The headers are installed by pcx_public_headers (cmake/PublicHeaders.cmake)
# where each folder names its own.

install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Beside the README, which names them by these paths.
install(FILES examples/host.c DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Python package, importable with the folder on PYTHONPATH (or a site
# folder of Python's, given as PCX_INSTALL_PYTHONDIR).  installed-module.txt
# beside it holds the module's path and, on a second line, the page
# reader's, each relative to the package's folder, so that it finds both
# wherever the tree is installed or unpacked.  The page reader lies beside
# the module.
set(PCX_INSTALL_PYTHONDIR ${CMAKE_INSTALL_LIBDIR}/python3/site-packages CACHE STRING
  "Where the Python package pcxfilter is installed, relative to the prefix")
install(DIRECTORY python/src/pcxfilter DESTINATION ${PCX_INSTALL_PYTHONDIR}
  FILES_MATCHING PATTERN "*.py" PATTERN "py.typed" PATTERN "__pycache__" EXCLUDE)
install(FILES python/pcxfilter-pillow.pth DESTINATION ${PCX_INSTALL_PYTHONDIR})
file(RELATIVE_PATH pcx_python_to_module /${PCX_INSTALL_PYTHONDIR}/pcxfilter /${PCX_MODULE_DIR})
if(WIN32)
  set(pcx_pages_name $<TARGET_FILE_NAME:pcxpages>)
else()
  set(pcx_pages_name $<TARGET_SONAME_FILE_NAME:pcxpages>)
endif()
file(GENERATE OUTPUT ${PCX_PACKAGING_DIR}/installed-module.txt
  CONTENT "${pcx_python_to_module}/${PCX_MODULE_NAME}\n${pcx_python_to_module}/${pcx_pages_name}\n")
install(FILES ${PCX_PACKAGING_DIR}/installed-module.txt DESTINATION ${PCX_INSTALL_PYTHONDIR}/pcxfilter)

# ---------------------------------------------------------------------------
# The CMake package and the pkg-config files.  Both are relocatable: they
# find the installed tree from their own place in it.

# What a host links to load the module.
set(PCX_LOADER_LIBRARIES ${CMAKE_DL_LIBS})

# Generator expressions name the built files; file(GENERATE) resolves them
# after configure_file has filled in the variables.
function(pcx_generate_packaging_file template output)
  cmake_parse_arguments(ARG "PACKAGE_CONFIG" "" "" ${ARGN})
  set(configured ${PCX_PACKAGING_DIR}/configured/${output})
  if(ARG_PACKAGE_CONFIG)
    configure_package_config_file(${template} ${configured} INSTALL_DESTINATION ${PCX_INSTALL_CMAKEDIR}
      NO_SET_AND_CHECK_MACRO)
  else()
    configure_file(${template} ${configured} @ONLY)
  endif()
  file(GENERATE OUTPUT ${PCX_PACKAGING_DIR}/${output} INPUT ${configured})
endfunction()

# The package: the exported targets, the config file that loads them and
# defines pcxfilter::module, and the version file.
install(EXPORT pcxfilterTargets NAMESPACE pcxfilter:: DESTINATION ${PCX_INSTALL_CMAKEDIR})
pcx_generate_packaging_file(cmake/pcxfilterConfig.cmake.in pcxfilterConfig.cmake PACKAGE_CONFIG)
write_basic_package_version_file(${PCX_PACKAGING_DIR}/pcxfilterConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PCX_PACKAGING_DIR}/pcxfilterConfig.cmake ${PCX_PACKAGING_DIR}/pcxfilterConfigVersion.cmake
  DESTINATION ${PCX_INSTALL_CMAKEDIR})

# An installed tree's pkg-config files name its prefix as it is, so that
# --variable=module prints a plain path (pkg-config would keep the .. of
# ${pcfiledir}/../.. and escape its spaces); an archive's find the tree from
# their own place, wherever it is unpacked.  The prefix is known at install
# time only (cmake --install --prefix): PkgConfigFiles.cmake fills it in.
file(RELATIVE_PATH PCX_PKGCONFIG_TO_PREFIX /${PCX_INSTALL_PKGCONFIGDIR} /)
string(REGEX REPLACE "/$" "" PCX_PKGCONFIG_TO_PREFIX "${PCX_PKGCONFIG_TO_PREFIX}")
set(PCX_PKGCONFIG_PREFIX "@PCX_INSTALLED_PREFIX@")
list(TRANSFORM PCX_LOADER_LIBRARIES PREPEND -l OUTPUT_VARIABLE PCX_LOADER_LINK_FLAGS)
list(JOIN PCX_LOADER_LINK_FLAGS " " PCX_LOADER_LINK_FLAGS)
set(pcx_pkgconfig_files pcxfilter.pc pcxhostkit.pc pcxpages.pc)
foreach(writer IN ITEMS png tiff pdf)
  if(TARGET pcxhostkit_${writer})
    list(APPEND pcx_pkgconfig_files pcxhostkit-${writer}.pc)
  endif()
endforeach()
foreach(file IN LISTS pcx_pkgconfig_files)
  string(REGEX REPLACE "[.]pc$" ".pc.in" template ${file})
  pcx_generate_packaging_file(packaging/${template} ${file})
endforeach()
install(CODE "set(PCX_PKGCONFIG_FILES \"${pcx_pkgconfig_files}\")
  set(PCX_PKGCONFIG_BUILT \"${PCX_PACKAGING_DIR}\")
  set(PCX_PKGCONFIG_DESTINATION \"${PCX_INSTALL_PKGCONFIGDIR}\")
  set(PCX_PKGCONFIG_TO_PREFIX \"${PCX_PKGCONFIG_TO_PREFIX}\")")
install(SCRIPT cmake/PkgConfigFiles.cmake)

# ---------------------------------------------------------------------------
# Archives: `cpack` in the build folder makes the binary archive (a .tar.gz,
# a .zip for Windows) of what the rules above install; `cpack --config
# CPackSourceConfig.cmake` the source archive.
set(CPACK_PACKAGE_NAME pcxfilter)
set(CPACK_PACKAGE_VENDOR pcxfilter)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/archives)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME pcxfilter-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME pcxfilter-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME pcxfilter-${PROJECT_VERSION})
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_CUSTOM_INSTALL_VARIABLES PCX_RELOCATABLE_PKGCONFIG=ON)
set(CPACK_SOURCE_IGNORE_FILES
  "^${PROJECT_SOURCE_DIR}/\\.git/"
  "^${PROJECT_SOURCE_DIR}/build/"
  "^${PROJECT_SOURCE_DIR}/out/"
  "^${PROJECT_BINARY_DIR}/"
  "\\.swp$")
include(CPack)
