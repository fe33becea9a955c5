# The packages, made by cpack in the build folder (scripts/package): a
# Debian package kv-inst2 of a POSIX build, with the programs, their manual
# pages, the users' part of the README and the Ansible role, its
# dependencies computed from the binaries; the same files of a static build
# (KV_STATIC), for any Linux distribution, in a tarball and an RPM; a zip of the Windows build with kv_inst2.exe and a
# README.txt for Windows readers. kv_inst2(1) is made in the build, with
# the offsets of its calls (cmake/call_offsets.cmake).

# The manual pages name the project's version; they must not fall behind.
foreach(page kv_inst2.1 kvcmd.1)
  file(STRINGS ${PROJECT_SOURCE_DIR}/man/${page} title REGEX "^\\.TH ")
  if(NOT title MATCHES "\"kv_inst2 ${PROJECT_VERSION}\"")
    message(FATAL_ERROR
            "man/${page} names another version than ${PROJECT_VERSION}: ${title}")
  endif()
endforeach()

set(CPACK_PACKAGE_NAME kv-inst2)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${PROJECT_DESCRIPTION})
set(CPACK_PACKAGE_DESCRIPTION
    "kv_inst2 adds the line ServerPackages=StoneSpiralEditions to the\n\
[Engine.GameEngine] section of the game Rune's configuration rune.ini,\n\
keeping a first backup and a previous copy; kvcmd is the command\n\
interpreter it hands its copies to.")
set(CPACK_PACKAGE_VENDOR "kv_inst2 developers")
set(CPACK_STRIP_FILES ON)
# Who answers for the packages, and under what terms; the files under
# cmake/packages/ name them too. The project has no public address yet, so
# its mail and home (project(HOMEPAGE_URL)) are under the domain that is
# kept for examples, .example, until it has one.
set(KV_CONTACT "kv_inst2 developers <kv-inst2@kv-inst2.example>")
set(CPACK_PACKAGE_CONTACT ${KV_CONTACT})

if(WIN32)
  # Notepad and every Windows reader take CR LF line ends.
  configure_file(${PROJECT_SOURCE_DIR}/cmake/README.txt.in
                 ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME kv_inst2-${PROJECT_VERSION}-windows-x86_64)
else()
  # kv_inst2(1) gets the table of the offsets in a report's address, made
  # from the sources of this build.
  set(kv_inst2_page ${PROJECT_BINARY_DIR}/man/kv_inst2.1)
  add_custom_command(OUTPUT ${kv_inst2_page}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DPAGE=${PROJECT_SOURCE_DIR}/man/kv_inst2.1 -DOUTPUT=${kv_inst2_page}
            -P ${PROJECT_SOURCE_DIR}/cmake/call_offsets.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/kv_inst2.1
            ${PROJECT_SOURCE_DIR}/cmake/call_offsets.cmake
            ${PROJECT_SOURCE_DIR}/patcher/patch_run.cc
            ${PROJECT_SOURCE_DIR}/patcher/backup_install.cc
            ${PROJECT_SOURCE_DIR}/patcher/run_files.h
            ${PROJECT_SOURCE_DIR}/host/run_frame.cc)
  # Debian keeps its manual pages compressed, and so do the RPM distributions.
  foreach(page ${kv_inst2_page} ${PROJECT_SOURCE_DIR}/man/kvcmd.1)
    get_filename_component(name ${page} NAME)
    set(compressed ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND gzip -9n < ${page} > ${compressed}
      DEPENDS ${page})
    list(APPEND manual_pages ${compressed})
  endforeach()
  add_custom_target(manual_pages ALL DEPENDS ${manual_pages})
  install(FILES ${manual_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set(users_readme ${PROJECT_BINARY_DIR}/README.md)
  add_custom_command(OUTPUT ${users_readme}
    COMMAND ${CMAKE_COMMAND} -DREADME=${PROJECT_SOURCE_DIR}/README.md
            -DOUTPUT=${users_readme} -P ${PROJECT_SOURCE_DIR}/cmake/user_readme.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/cmake/user_readme.cmake)
  add_custom_target(users_readme ALL DEPENDS ${users_readme})
  install(FILES ${users_readme} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kv-inst2)
  # The role that patches a fleet of servers with the static build; its
  # test needs a checkout.
  install(DIRECTORY contrib/ansible/
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/kv_inst2/ansible
          PATTERN test EXCLUDE)
  if(KV_STATIC)
    set(CPACK_GENERATOR TGZ RPM)
    set(CPACK_PACKAGE_FILE_NAME
        kv_inst2-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
    set(CPACK_RPM_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
    # An RPM's summary starts with a capital.
    string(SUBSTRING ${PROJECT_DESCRIPTION} 0 1 first)
    string(SUBSTRING ${PROJECT_DESCRIPTION} 1 -1 rest)
    string(TOUPPER ${first} first)
    set(CPACK_RPM_PACKAGE_SUMMARY "${first}${rest}")
    # The terms of cmake/packages/copyright.in.
    set(CPACK_RPM_PACKAGE_LICENSE MIT)
    set(CPACK_RPM_PACKAGE_GROUP Amusements/Games)
    set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${KV_CONTACT}")
    configure_file(${PROJECT_SOURCE_DIR}/cmake/packages/rpm-changelog.in
                   ${PROJECT_BINARY_DIR}/rpm-changelog @ONLY)
    set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
    # The manual pages' folders belong to the distribution.
    set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
        /usr/share/man /usr/share/man/man1)
  else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    # A package of version 1.0.0, without a Debian revision, is native:
    # its changelog is changelog.gz, and its copyright says the terms in
    # Debian's machine-readable form.
    configure_file(${PROJECT_SOURCE_DIR}/cmake/packages/copyright.in
                   ${PROJECT_BINARY_DIR}/copyright @ONLY)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/packages/changelog.in
                   ${PROJECT_BINARY_DIR}/changelog @ONLY)
    set(changelog ${PROJECT_BINARY_DIR}/changelog.gz)
    add_custom_command(OUTPUT ${changelog}
      COMMAND gzip -9n < ${PROJECT_BINARY_DIR}/changelog > ${changelog}
      DEPENDS ${PROJECT_BINARY_DIR}/changelog)
    add_custom_target(debian_changelog ALL DEPENDS ${changelog})
    install(FILES ${PROJECT_BINARY_DIR}/copyright ${changelog}
            DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/kv-inst2)
  endif()
endif()

include(CPack)
