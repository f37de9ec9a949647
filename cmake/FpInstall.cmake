# Install rules of the kit beside those fp_library() gives each library: the
# public headers under include/fpkit/ and the CMake package FpKit, whose
# imported targets are FpKit::<library>.
file(GLOB FP_PUBLIC_HEADERS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${FP_PUBLIC_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/fpkit)

include(CMakePackageConfigHelpers)
set(FP_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/FpKit)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/FpKitConfig.cmake.in
  ${PROJECT_BINARY_DIR}/FpKitConfig.cmake INSTALL_DESTINATION ${FP_PACKAGE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/FpKitConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(EXPORT FpKitTargets NAMESPACE FpKit:: DESTINATION ${FP_PACKAGE_DIR})
install(FILES ${PROJECT_BINARY_DIR}/FpKitConfig.cmake ${PROJECT_BINARY_DIR}/FpKitConfigVersion.cmake
  DESTINATION ${FP_PACKAGE_DIR})
