# fp_library(<target> [<description>]): the defaults every shared library of
# the kit takes.
#  - hidden visibility: only declarations marked FP_EXPORT (fpexport.h) are
#    exported, so the kit's internal C++ names never meet another library's
#    (the top CMakeLists makes hidden the default of every object as well);
#  - VERSION and SOVERSION from the top CMakeLists (soname lib<name>.so.N);
#  - the list of exported names, <name>.symbols beside the target's sources,
#    which the symbol test compares with the built library;
#  - install rules: the library with its soname links, in the CMake package
#    FpKit, and, when a description is given, a pkg-config file <name>.pc.
function(fp_library target)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${FP_SOVERSION}
    LINKER_LANGUAGE CXX)
  target_include_directories(${target} PUBLIC
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/fpkit>)
  # Static archives linked in (the inference layer, say) keep their names,
  # template instances of the standard library among them, inside.
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/hidden_std.map)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/hidden_std.map)
  get_target_property(_out ${target} OUTPUT_NAME)
  if(NOT _out)
    set(_out ${target})
  endif()
  set(_symbols ${CMAKE_CURRENT_SOURCE_DIR}/${_out}.symbols)
  if(NOT EXISTS ${_symbols})
    message(FATAL_ERROR "fp_library(${target}): ${_symbols} is missing (one exported name a line)")
  endif()
  set_property(GLOBAL APPEND PROPERTY FP_LIBRARIES ${target})
  set_property(TARGET ${target} PROPERTY FP_SYMBOLS_FILE ${_symbols})

  # Include folders inside the source tree serve the build tree only.
  get_target_property(_dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(_wrapped "")
  foreach(_dir ${_dirs})
    if(_dir MATCHES "^${PROJECT_SOURCE_DIR}/" OR _dir MATCHES "^${PROJECT_BINARY_DIR}/")
      list(APPEND _wrapped "$<BUILD_INTERFACE:${_dir}>")
    else()
      list(APPEND _wrapped "${_dir}")
    endif()
  endforeach()
  set_property(TARGET ${target} PROPERTY INTERFACE_INCLUDE_DIRECTORIES "${_wrapped}")

  # Installed beside each other, the libraries find the ones they need there.
  set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  install(TARGETS ${target} EXPORT FpKitTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(ARGC GREATER 1)
    set(FP_PC_NAME ${_out})
    set(FP_PC_DESCRIPTION "${ARGV1}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/fpkit.pc.in ${CMAKE_CURRENT_BINARY_DIR}/${_out}.pc @ONLY)
    install(FILES ${CMAKE_CURRENT_BINARY_DIR}/${_out}.pc
      DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endif()
endfunction()

# fp_hidden(<target>): hidden visibility for a static library linked into one
# of the shared libraries, so that its names stay inside that library.
function(fp_hidden target)
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# fp_internals(<lib> <objects> <dir>...): the test-only target <lib>_internals,
# a static build of the same object files as <lib>, with the library's source
# folders <dir>... as include directories.  Tests, fuzzers and benchmarks that
# call functions the shared library keeps hidden link this target instead.
function(fp_internals lib objects)
  add_library(${lib}_internals STATIC)
  target_link_libraries(${lib}_internals PUBLIC ${objects})
  target_include_directories(${lib}_internals PUBLIC ${ARGN})
endfunction()
