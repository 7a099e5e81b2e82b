# The installed SDK (cmake --install BUILD --prefix PREFIX):
#   bin/tabulo-shell, bin/tabulo-trace
#   lib/tabulo/Tabulo.so                     the module a host loads
#   lib/libtabulo_host.a, lib/libtabulo_static.a
#   include/tabulo/host/*.h, include/tabulo/platform/*.h  (#include "host/session.h")
#   lib/cmake/Tabulo/                        find_package(Tabulo): Tabulo::host,
#                                            Tabulo_MODULE (the module's path)
#   lib/pkgconfig/tabulo.pc                  pkg-config --cflags --libs tabulo;
#                                            its variable "module"
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TABULO_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Tabulo)

install(TARGETS tabulo-shell tabulo-trace RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS Tabulo LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/tabulo)
set_target_properties(tabulo_host PROPERTIES EXPORT_NAME host)
set_target_properties(tabulo_static PROPERTIES EXPORT_NAME core)
install(TARGETS tabulo_host tabulo_static EXPORT TabuloTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT TabuloTargets NAMESPACE Tabulo:: DESTINATION ${TABULO_CMAKE_DIR})

# The host library's headers and the platform contract headers they use.
file(GLOB TABULO_HOST_HEADERS ${PROJECT_SOURCE_DIR}/host/*.h)
list(FILTER TABULO_HOST_HEADERS EXCLUDE REGEX "host_test_support\\.h$")
install(FILES ${TABULO_HOST_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tabulo/host)
file(GLOB TABULO_PLATFORM_HEADERS ${PROJECT_SOURCE_DIR}/src/platform/*.h)
list(FILTER TABULO_PLATFORM_HEADERS EXCLUDE REGEX "read_failure_seam\\.h$")
install(FILES ${TABULO_PLATFORM_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tabulo/platform)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TabuloConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TabuloConfig.cmake INSTALL_DESTINATION ${TABULO_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TabuloConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TabuloConfig.cmake ${PROJECT_BINARY_DIR}/TabuloConfigVersion.cmake
        DESTINATION ${TABULO_CMAKE_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/tabulo.pc.in ${PROJECT_BINARY_DIR}/tabulo.pc.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/tabulo.pc INPUT ${PROJECT_BINARY_DIR}/tabulo.pc.in)
install(FILES ${PROJECT_BINARY_DIR}/tabulo.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
