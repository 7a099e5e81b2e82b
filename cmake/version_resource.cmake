# Windows version resources: tabulo_version_resource(TARGET FILE DESCRIPTION)
# gives a program or module a VERSIONINFO resource (compiled with windres)
# carrying the project version, the product name and the author that the
# plugin's properties name.
set(TABULO_AUTHOR "Quorvik Inc.")

function(tabulo_version_resource target file description)
  set(TABULO_RC_NAME ${target})
  set(TABULO_RC_FILE ${file})
  set(TABULO_RC_DESCRIPTION ${description})
  if(file MATCHES "\\.dll$")
    set(TABULO_RC_TYPE VFT_DLL)
  else()
    set(TABULO_RC_TYPE VFT_APP)
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
