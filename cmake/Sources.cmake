# The program's source lists, by layer; the fuzz build reuses the core's.
# Each feature is a folder of src/ with its toolkit-free core and a gtk/ child
# for its glue: everything outside a gtk/ folder (and src/app, the assembly)
# is the core, which links no toolkit.
file(GLOB_RECURSE quorvane_all_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/src/*.cpp")
set(quorvane_core_sources "")
set(quorvane_host_sources "")
set(quorvane_app_sources "")
foreach(source ${quorvane_all_sources})
  file(RELATIVE_PATH relative "${PROJECT_SOURCE_DIR}/src" "${source}")
  if(relative STREQUAL "main.cpp")
    continue()
  elseif(relative MATCHES "^app/")
    list(APPEND quorvane_app_sources "${source}")
  elseif(relative MATCHES "(^|/)gtk/")
    list(APPEND quorvane_host_sources "${source}")
  else()
    list(APPEND quorvane_core_sources "${source}")
  endif()
endforeach()
