# Warnings and sanitizers shared by every target of the project.
# pcx_warning_options alone is for the tools that run during the build.
add_library(pcx_warning_options INTERFACE)
target_compile_options(pcx_warning_options INTERFACE -Wall -Wextra)
if(PCX_WARNINGS_AS_ERRORS)
  target_compile_options(pcx_warning_options INTERFACE -Werror)
endif()

add_library(pcx_project_options INTERFACE)
target_link_libraries(pcx_project_options INTERFACE pcx_warning_options)
if(PCX_SANITIZE)
  target_compile_options(pcx_project_options INTERFACE -fsanitize=${PCX_SANITIZE} -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  target_link_options(pcx_project_options INTERFACE -fsanitize=${PCX_SANITIZE})
endif()
if(PCX_SANITIZE MATCHES "memory")
  # A report names where the uninitialised bytes were allocated and each
  # store that carried them on, not only where they were used.  Every
  # argument and return value is checked where it is passed, so that what
  # the module hands a host routine by value (a break code, a palette entry)
  # is checked at the boundary, whatever the host does with it.
  target_compile_options(pcx_project_options INTERFACE -fsanitize-memory-track-origins=2
    -fsanitize-memory-param-retval)
  target_link_options(pcx_project_options INTERFACE -fsanitize-memory-track-origins=2)
endif()
