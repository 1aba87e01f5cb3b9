# Delivery: what `cmake --install` puts on a machine and the Debian package CPack makes of it. The
# two programs go into bin, the .xls reader they start beside them into libexec, their menu entries
# and their icons (painted by the programs' own code at the icon theme's sizes) into share. The test
# server is a developer tool: a component of its own that the default install leaves out.
include(GNUInstallDirs)

# The icons, written at build time by the painting code the programs use for their window icons.
add_executable(quor-icons ${CMAKE_SOURCE_DIR}/shell/core/icons/main.cpp)
target_link_libraries(quor-icons PRIVATE quor_shell_core Qt6::Gui)
target_compile_options(quor-icons PRIVATE ${QUOR_WARNINGS})
set(QUOR_ICON_DIR ${CMAKE_BINARY_DIR}/icons/hicolor)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/icons/written.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QUOR_ICON_DIR}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:quor-icons> ${QUOR_ICON_DIR}
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/icons/written.stamp
  DEPENDS quor-icons
  COMMENT "Painting the programs' icons")
add_custom_target(quor_program_icons ALL DEPENDS ${CMAKE_BINARY_DIR}/icons/written.stamp)

install(TARGETS Admin Kelvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS quor-xlsread RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/quor)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/quor-admin.desktop ${CMAKE_SOURCE_DIR}/packaging/quor-kelvane.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(DIRECTORY ${QUOR_ICON_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
        FILES_MATCHING PATTERN "*.png")
# The package's documents: the copyright and the changelog of this version (gzipped as Debian
# keeps it, without a time stamp so that it builds the same every time).
# The maintainer (the package's field and the changelog's trailer) is set before the changelog is
# made: a first configure would otherwise write the trailer without it.
set(QUOR_PACKAGE_MAINTAINER "Quor Admin developers <quor-admin@example.org>"
    CACHE STRING "The Maintainer field of the Debian package")
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(quor_package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quor-admin)
# What the package holds, as one target: scripts/package builds only this before CPack.
add_custom_target(quor_package_contents)
add_dependencies(quor_package_contents Admin Kelvane quor-xlsread quor_program_icons quor_package_docs)
if(TARGET quor-testserver)
  install(TARGETS quor-testserver RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT testserver EXCLUDE_FROM_ALL)
endif()

# The Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quor-admin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quor")
set(CPACK_PACKAGE_CONTACT ${QUOR_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "administration tools of the Quor contact centre")
set(CPACK_PACKAGE_DESCRIPTION
    "Admin edits what the contact centre's servers hold: users, queues, routing,\ndialogue flows, campaigns, channels, telephony and phonebooks. Kelvane edits\nthe client settings every Quor program reads at start: connections,\nendpoints and logging.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUOR_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the shared libraries do not tell: Qt's platform plugins (the windows on X11 and Wayland).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# Playing recorded phrases of the dialogue flows.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gstreamer1.0-plugins-good")
include(CPack)

if(QUOR_TESTS)
  # The install tree and the package, checked on the build the tests made (nothing is compiled again,
  # nothing is installed on this machine).
  add_test(NAME install_tree COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/tests/install_tree.sh ${CMAKE_BINARY_DIR})
  add_test(NAME debian_package
           COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/tests/debian_package.sh ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  set_tests_properties(install_tree debian_package PROPERTIES TIMEOUT 600 ENVIRONMENT "ASAN_OPTIONS=detect_leaks=0")
  set_tests_properties(debian_package PROPERTIES COST 120)
endif()
