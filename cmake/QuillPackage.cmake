# The importer as a library for other projects: the Quill CMake package (find_package(Quill
# CONFIG) gives Quill::quill) and quill.pc, with the engine libraries it links and their headers.
#
# Installed layout, defined here alone: archives in LIBDIR/quill, and each library's headers under
# INCLUDEDIR/quill at their path from the source root, so that the headers' own includes
# ("fbx/Quill.h", "platform/core/Engine.h") resolve against INCLUDEDIR/quill.
include(CMakePackageConfigHelpers)

set(QUILL_ARCHIVE_DESTINATION ${CMAKE_INSTALL_LIBDIR}/quill)
set(QUILL_INCLUDE_DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quill)
set(QUILL_CMAKE_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Quill)

# Outside libraries the package's libraries link, as pkg-config prefix and module: the config file
# finds them again for the project that uses the package, and quill.pc requires them.
set(QUILL_PKGCONFIG_DEPENDENCIES CURL=libcurl PNG=libpng TURBOJPEG=libturbojpeg LIBZIP=libzip)
if(SECRET_FOUND)
  list(APPEND QUILL_PKGCONFIG_DEPENDENCIES SECRET=libsecret-1)
endif()

set_property(GLOBAL PROPERTY QUILL_PACKAGE_TARGETS "")

# quill_package_library(TARGET): TARGET, with the headers of its folder, joins the package.
function(quill_package_library target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  install(TARGETS ${target} EXPORT QuillTargets
      ARCHIVE DESTINATION ${QUILL_ARCHIVE_DESTINATION} COMPONENT quill_dev
      INCLUDES DESTINATION ${QUILL_INCLUDE_DESTINATION})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(header ${headers})
    get_filename_component(subfolder ${header} DIRECTORY)
    install(FILES ${header} DESTINATION ${QUILL_INCLUDE_DESTINATION}/${folder}/${subfolder} COMPONENT quill_dev)
  endforeach()
  set_property(GLOBAL APPEND PROPERTY QUILL_PACKAGE_TARGETS ${target})
endfunction()

# Stops the configuration when a package library links a pkg-config library that the package
# does not find again for its users: their link would fail only on another machine.
function(quill_package_check_dependencies targets)
  set(known)
  foreach(entry ${QUILL_PKGCONFIG_DEPENDENCIES})
    string(REGEX REPLACE "=.*" "" prefix ${entry})
    list(APPEND known PkgConfig::${prefix})
  endforeach()
  foreach(target ${targets})
    get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    foreach(link ${links})
      if(link MATCHES "^PkgConfig::" AND NOT link IN_LIST known)
        message(FATAL_ERROR "${target} links ${link}: add it to QUILL_PKGCONFIG_DEPENDENCIES in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
      endif()
    endforeach()
  endforeach()
endfunction()

# Writes the package files once every library has joined; call after the folders are added.
function(quill_package_finish)
  if(NOT TARGET quill)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY QUILL_PACKAGE_TARGETS)
  quill_package_check_dependencies("${targets}")

  set(QUILL_FIND_PKGCONFIG "")
  set(modules)
  foreach(entry ${QUILL_PKGCONFIG_DEPENDENCIES})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 prefix)
    list(GET pair 1 module)
    string(APPEND QUILL_FIND_PKGCONFIG "pkg_check_modules(${prefix} REQUIRED QUIET IMPORTED_TARGET ${module})\n")
    list(APPEND modules ${module})
  endforeach()
  install(EXPORT QuillTargets NAMESPACE Quill:: DESTINATION ${QUILL_CMAKE_DESTINATION} COMPONENT quill_dev)
  configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/QuillConfig.cmake.in
      ${CMAKE_BINARY_DIR}/package/QuillConfig.cmake INSTALL_DESTINATION ${QUILL_CMAKE_DESTINATION})
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/QuillConfigVersion.cmake
      COMPATIBILITY SameMinorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/QuillConfig.cmake ${CMAKE_BINARY_DIR}/package/QuillConfigVersion.cmake
      DESTINATION ${QUILL_CMAKE_DESTINATION} COMPONENT quill_dev)

  # A static archive comes before the archives it uses: the libraries joined in dependency order
  # (each after those it links), so quill.pc lists them in reverse.
  set(QUILL_PC_LIBS "")
  list(REVERSE targets)
  foreach(target ${targets})
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    string(APPEND QUILL_PC_LIBS " -l${name}")
  endforeach()
  list(APPEND modules nlohmann_json)
  set(QUILL_PC_REQUIRES_MODULES ${modules} PARENT_SCOPE)
  list(JOIN modules " " QUILL_PC_REQUIRES)
  # quill.pc finds the prefix from its own folder, so a staged or relocated tree works as installed.
  file(RELATIVE_PATH QUILL_PC_PREFIX ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" QUILL_PC_PREFIX "${QUILL_PC_PREFIX}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/quill.pc.in ${CMAKE_BINARY_DIR}/package/quill.pc @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/package/quill.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT quill_dev)
endfunction()
