# Install rules of the programs: where each piece goes (GNUInstallDirs), and one function that
# installs a program with its manual page. Every program belongs to an install component, which
# becomes one Debian package (see KelvoPackaging.cmake).
include(GNUInstallDirs)

# Scenes, templates and the media the client ships; the client looks for them at this path
# relative to its own folder.
set(KELVO_DATA_DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvo)
file(RELATIVE_PATH KELVO_INSTALLED_ASSETS
     ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_PREFIX}/${KELVO_DATA_DESTINATION})

find_program(KELVO_HELP2MAN help2man)
if(NOT KELVO_HELP2MAN)
  message(STATUS "help2man not found: the programs are installed without manual pages")
endif()

# kelvo_install_program(TARGET COMPONENT SUMMARY): installs the program into bin/ and, made from
# its --help by help2man with the sections of NAME.h2m beside its CMakeLists.txt, its manual page
# into share/man/man1 (gzip-compressed, as Debian keeps them).
function(kelvo_install_program target component summary)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  if(NOT KELVO_HELP2MAN)
    return()
  endif()
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  set(extra ${CMAKE_CURRENT_SOURCE_DIR}/${name}.h2m)
  set(page ${CMAKE_BINARY_DIR}/man/${name}.1)
  # Run through PATH so that the usage line names the program, not its place in the build tree.
  add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${CMAKE_COMMAND} -E env "PATH=$<TARGET_FILE_DIR:${target}>:$ENV{PATH}"
              ${KELVO_HELP2MAN} --no-info --no-discard-stderr --section=1 --name=${summary}
              --version-string=${PROJECT_VERSION} --include=${extra} --output=${page} ${name}
      COMMAND gzip -9nf ${page}
      DEPENDS ${target} ${extra}
      COMMENT "Manual page of ${name}"
      VERBATIM)
  add_custom_target(${target}_manual ALL DEPENDS ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()
