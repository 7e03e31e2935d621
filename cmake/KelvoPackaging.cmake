# Debian packages, one per install component (scripts/package runs cpack):
#   kelvo          the client with its data, desktop entry and icon      (component client)
#   kelvo-service  the reference service with its system unit           (component service)
#   quill          the FBX import command                                (component quill)
#   libquill-dev   the importer library, its headers, CMake package and quill.pc (component quill_dev)
# Programs get their dependencies from dpkg-shlibdeps; libquill-dev depends on the development
# packages that hold the pkg-config modules and headers its libraries use.
set(KELVO_MAINTAINER "Kelvo developers <dev@kelvo.example>")

set(kelvo_components client service quill)
set(package_client kelvo)
set(package_service kelvo-service)
set(package_quill quill)
if(TARGET quill)
  list(APPEND kelvo_components quill_dev)
  set(package_quill_dev libquill-dev)
endif()

# Every package carries its copyright file and changelog, as Debian asks.
string(TIMESTAMP KELVO_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component ${kelvo_components})
  set(KELVO_PACKAGE ${package_${component}})
  set(doc ${CMAKE_BINARY_DIR}/package/doc/${KELVO_PACKAGE})
  configure_file(${CMAKE_SOURCE_DIR}/cmake/changelog.in ${doc}/changelog @ONLY)
  add_custom_command(OUTPUT ${doc}/changelog.gz
      COMMAND gzip -9nkf ${doc}/changelog
      DEPENDS ${doc}/changelog
      VERBATIM)
  add_custom_target(${component}_changelog ALL DEPENDS ${doc}/changelog.gz)
  install(FILES ${CMAKE_SOURCE_DIR}/cmake/copyright ${doc}/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${KELVO_PACKAGE} COMPONENT ${component})
endforeach()

# The Debian packages holding the pkg-config modules the importer library requires.
function(kelvo_development_packages result)
  set(packages)
  foreach(module ${ARGN})
    execute_process(COMMAND ${PKG_CONFIG_EXECUTABLE} --variable=pcfiledir ${module}
        OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed)
    if(NOT failed)
      execute_process(COMMAND dpkg-query -S ${folder}/${module}.pc
          OUTPUT_VARIABLE owner OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE failed ERROR_QUIET)
    endif()
    if(failed)
      message(STATUS "No Debian package found for the pkg-config module ${module}")
      continue()
    endif()
    string(REGEX REPLACE ":.*" "" owner "${owner}")
    list(APPEND packages ${owner})
  endforeach()
  set(${result} ${packages} PARENT_SCOPE)
endfunction()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvo)
set(CPACK_PACKAGE_VENDOR "Kelvo")
set(CPACK_PACKAGE_CONTACT ${KELVO_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})  # scripts/package configures /usr
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${kelvo_components})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kelvo.example/")

set(CPACK_DEBIAN_CLIENT_PACKAGE_NAME kelvo)
set(CPACK_DEBIAN_CLIENT_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_CLIENT_DESCRIPTION "augmented-reality markers client
Kelvo is the client of a paid augmented-reality marker service: people sign
in, make markers from a photograph and a video, pay for them from their
balance and point a camera at them to see the video play on the picture.")

set(CPACK_DEBIAN_SERVICE_PACKAGE_NAME kelvo-service)
set(CPACK_DEBIAN_SERVICE_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/apps/kelvo-service/debian/postinst)
set(CPACK_DEBIAN_SERVICE_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_COMPONENT_SERVICE_DESCRIPTION "reference service of the Kelvo marker protocol
kelvo-service answers the Kelvo client's protocol, stores accounts, balances
and markers in SQLite, serves media files and the web top-up page. It comes
with a systemd unit (its own user, data in /var/lib/kelvo-service, loopback
only), installed but not enabled.")

set(CPACK_DEBIAN_QUILL_PACKAGE_NAME quill)
set(CPACK_DEBIAN_QUILL_PACKAGE_SECTION graphics)
set(CPACK_COMPONENT_QUILL_DESCRIPTION "import FBX text files headless
quill imports FBX text (ASCII) files, versions 6.1 and 7.1 to 7.7, prints
the load statistics and writes a JSON summary of the nodes, meshes,
materials, textures, lights, cameras and animation it built.")

if(TARGET quill)
  kelvo_development_packages(quill_dev_depends ${QUILL_PC_REQUIRES_MODULES})
  # fast_float is included by a header and has no pkg-config module.
  list(APPEND quill_dev_depends libfast-float-dev)
  list(JOIN quill_dev_depends ", " CPACK_DEBIAN_QUILL_DEV_PACKAGE_DEPENDS)
  set(CPACK_DEBIAN_QUILL_DEV_PACKAGE_NAME libquill-dev)
  set(CPACK_DEBIAN_QUILL_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_COMPONENT_QUILL_DEV_DESCRIPTION "FBX text importer library (development files)
Quill imports FBX text (ASCII) files at run time into the Kelvo engine layer's
scene objects. This package holds its static libraries with the engine
libraries they use, their headers, the CMake package (find_package(Quill))
and the pkg-config module quill.")
endif()

include(CPack)
