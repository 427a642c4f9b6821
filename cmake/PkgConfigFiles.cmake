# Run by `cmake --install` (see Install.cmake): installs the pkg-config
# files PCX_PKGCONFIG_FILES, built in PCX_PKGCONFIG_BUILT, into
# PCX_PKGCONFIG_DESTINATION with the prefix the tree is installed into or,
# with PCX_RELOCATABLE_PKGCONFIG (CPack's archives), the way from their own
# folder to it.
if(PCX_RELOCATABLE_PKGCONFIG)
  set(pcx_prefix "\${pcfiledir}/${PCX_PKGCONFIG_TO_PREFIX}")
else()
  get_filename_component(pcx_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
endif()
set(pcx_filled "${PCX_PKGCONFIG_BUILT}/installed")
file(MAKE_DIRECTORY "${pcx_filled}")
foreach(pcx_name IN LISTS PCX_PKGCONFIG_FILES)
  file(READ "${PCX_PKGCONFIG_BUILT}/${pcx_name}" pcx_text)
  string(REPLACE "@PCX_INSTALLED_PREFIX@" "${pcx_prefix}" pcx_text "${pcx_text}")
  file(WRITE "${pcx_filled}/${pcx_name}" "${pcx_text}")
  file(INSTALL "${pcx_filled}/${pcx_name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${PCX_PKGCONFIG_DESTINATION}")
endforeach()
