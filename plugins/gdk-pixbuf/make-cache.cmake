# cmake -DQUERY=... -DSYSTEM_DIR=... -DLOADER=... -DCACHE=... [-DPRELOAD=...] -P make-cache.cmake
# Writes a loaders cache naming the system's loaders and LOADER, with
# gdk-pixbuf-query-loaders as installing would.
file(GLOB system_loaders ${SYSTEM_DIR}/*.so)
set(environment "")
if(PRELOAD)
  # The sanitizers' leak check is for the project's programs, not this one.
  set(environment ${CMAKE_COMMAND} -E env LD_PRELOAD=${PRELOAD} ASAN_OPTIONS=detect_leaks=0)
endif()
execute_process(COMMAND ${environment} ${QUERY} ${system_loaders} ${LOADER}
  OUTPUT_FILE ${CACHE}.new RESULT_VARIABLE result ERROR_VARIABLE errors)
file(READ ${CACHE}.new cache)
if(NOT result EQUAL 0 OR NOT cache MATCHES "\"pcxfilter\"")
  message(FATAL_ERROR "gdk-pixbuf-query-loaders did not take ${LOADER}: ${errors}")
endif()
file(RENAME ${CACHE}.new ${CACHE})
