# Warnings and sanitizers shared by every target of the project.
add_library(pcx_project_options INTERFACE)
target_compile_options(pcx_project_options INTERFACE -Wall -Wextra)
if(PCX_WARNINGS_AS_ERRORS)
  target_compile_options(pcx_project_options INTERFACE -Werror)
endif()
if(PCX_SANITIZE)
  target_compile_options(pcx_project_options INTERFACE -fsanitize=${PCX_SANITIZE} -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  target_link_options(pcx_project_options INTERFACE -fsanitize=${PCX_SANITIZE})
endif()
