# pcx_export_list(TARGET LIST): links TARGET so that it exports exactly the
# names of LIST (filter/exports.txt describes its lines).  On Windows the
# list becomes a module definition file, which also makes the aliases;
# elsewhere a GNU version script, which leaves every other symbol local.
#
# Both files are written at configure time into the target's build folder.
# The list is a configure dependency, so an edit reruns CMake, and the file
# made from it is a link dependency, so the target relinks when the file
# changes (file(CONFIGURE) rewrites it only then).
function(pcx_export_list target list)
  get_filename_component(list "${list}" ABSOLUTE)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list}")
  file(STRINGS "${list}" lines)

  set(names "")
  set(def_lines "")
  set(map_lines "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)$")
      set(name "${CMAKE_MATCH_1}")
      set(def_line "${name}")
    elseif(line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) *= *([A-Za-z_][A-Za-z0-9_]*)$")
      set(name "${CMAKE_MATCH_1}")
      set(def_line "${name} = ${CMAKE_MATCH_2}")
      # An alias names a routine the list exports under its own name.
      if(NOT CMAKE_MATCH_2 IN_LIST names)
        message(FATAL_ERROR "${list}: ${name} is an alias of ${CMAKE_MATCH_2}, which no line above exports")
      endif()
    else()
      message(FATAL_ERROR "${list}: not a name nor NAME = NAME: '${line}'")
    endif()
    if(name IN_LIST names)
      message(FATAL_ERROR "${list}: ${name} is listed twice")
    endif()
    list(APPEND names "${name}")
    string(APPEND def_lines "    ${def_line}\n")
    string(APPEND map_lines "    ${name};\n")
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${list} names nothing to export")
  endif()

  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  get_target_property(binary_dir ${target} BINARY_DIR)
  file(RELATIVE_PATH shown "${PROJECT_SOURCE_DIR}" "${list}")
  set(generated "Made by cmake/ExportList.cmake from ${shown}; edit that list instead.")
  if(WIN32)
    set(file "${binary_dir}/${output_name}.def")
    file(CONFIGURE OUTPUT "${file}" CONTENT "; ${generated}\nLIBRARY ${output_name}\nEXPORTS\n${def_lines}" @ONLY)
    target_sources(${target} PRIVATE "${file}")
  else()
    set(file "${binary_dir}/${output_name}.map")
    file(CONFIGURE OUTPUT "${file}"
      CONTENT "/* ${generated} */\n{\n  global:\n${map_lines}  local:\n    *;\n};\n" @ONLY)
    target_link_options(${target} PRIVATE "-Wl,--version-script=${file}")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${file}")
endfunction()
