# What a player downloads, made by `cmake --build <build> --target package`:
#   native build         crawlix_<version>_amd64.deb, laid out as Debian lays out a game
#   Windows cross-build  crawlix-<version>-windows.zip: crawlix.exe, README.txt, LICENSE.txt
#   browser build        crawlix-<version>-web.tar.gz: the site folder, with the single-file page,
#                        and the licences
# Every name and every piece of metadata takes its version from project() alone.

set(CRAWLIX_SUMMARY "snake game for one or two players in a text terminal")
set(CRAWLIX_VENDOR "the Crawlix developers")

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${CRAWLIX_VENDOR})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY ${CRAWLIX_SUMMARY})
# Players get no debugging symbols, whatever the build type.
set(CPACK_STRIP_FILES TRUE)
# Whatever the umask of the machine that packs, directories in a package are world-readable.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# A text file for Windows players, with the line ends Notepad expects.
function(crawlix_windows_text source destination)
    file(READ ${source} text)
    string(CONFIGURE "${text}" text @ONLY)
    string(REPLACE "\n" "\r\n" text "${text}")
    file(WRITE ${destination} "${text}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endfunction()

# gzip as Debian wants it: best compression, and no name or time stamp, so that the same
# sources give the same package.
function(crawlix_gzip source destination)
    execute_process(COMMAND gzip -9 -n -c ${source} OUTPUT_FILE ${destination}
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip could not compress ${source}")
    endif()
endfunction()

if(WIN32)
    crawlix_windows_text(${PROJECT_SOURCE_DIR}/packaging/README-windows.txt
                         ${PROJECT_BINARY_DIR}/README.txt)
    # MinGW-w64 with POSIX threads links its winpthreads library into every program, and that
    # library's licence (the same MIT terms as the game's) asks for its notice in every copy.
    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
    string(REGEX REPLACE "^MIT License\n\n" "" terms "${license}")
    string(REGEX REPLACE "Copyright \\(c\\) [^\n]*" "Copyright (c) 2011-2016 mingw-w64 project"
           winpthreads_terms "${terms}")
    if(winpthreads_terms STREQUAL terms)
        message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line")
    endif()
    file(WRITE ${PROJECT_BINARY_DIR}/LICENSE-with-winpthreads
         "${license}\n\ncrawlix.exe contains the winpthreads library of the mingw-w64 project,\n"
         "under these terms:\n\n${winpthreads_terms}")
    crawlix_windows_text(${PROJECT_BINARY_DIR}/LICENSE-with-winpthreads
                         ${PROJECT_BINARY_DIR}/LICENSE.txt)
    install(TARGETS crawlix RUNTIME DESTINATION .)
    install(FILES ${PROJECT_BINARY_DIR}/README.txt ${PROJECT_BINARY_DIR}/LICENSE.txt
            DESTINATION .)

    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-windows)
    include(CPack)
    return()
endif()

if(EMSCRIPTEN)
    # The site folder as the browser build leaves it, ready for any static web server, with the
    # licences of the game and of the terminal library the page embeds.
    install(DIRECTORY ${PROJECT_BINARY_DIR}/site/ DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
    install(FILES ${PROJECT_SOURCE_DIR}/devices/web/node_modules/@xterm/xterm/LICENSE DESTINATION .
            RENAME LICENSE-xterm.js)

    set(CPACK_GENERATOR TGZ)
    set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-web)
    include(CPack)
    return()
endif()

# Native: the hardening Debian builds its own games with (fortified libc calls, a guarded
# stack, read-only relocations bound at start), and no compiler banner left in the binary.
# Fortifying needs the optimiser, so a Debug build goes without it.
set(CRAWLIX_HARDENING $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2> -fstack-protector-strong
                      -fno-ident)
target_compile_options(crawlix_game PRIVATE ${CRAWLIX_HARDENING})
target_compile_options(crawlix PRIVATE ${CRAWLIX_HARDENING})
target_link_options(crawlix PRIVATE LINKER:-z,relro,-z,now)

# The manual page carries the version in its footer.
set(CRAWLIX_MAN_SOURCE ${PROJECT_SOURCE_DIR}/doc/crawlix.6)
set(CRAWLIX_MAN_PAGE ${PROJECT_BINARY_DIR}/crawlix.6)
file(READ ${CRAWLIX_MAN_SOURCE} page)
string(REPLACE "\"Crawlix\" \"Games Manual\"" "\"Crawlix ${PROJECT_VERSION}\" \"Games Manual\""
       versioned "${page}")
if(versioned STREQUAL page)
    message(FATAL_ERROR "doc/crawlix.6: no \"Crawlix\" footer in the .TH line to add the version to")
endif()
file(WRITE ${CRAWLIX_MAN_PAGE} "${versioned}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CRAWLIX_MAN_SOURCE})

# `cmake --install build --prefix ~/.local`: the program in bin, its page in share/man/man6.
include(GNUInstallDirs)
install(TARGETS crawlix RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CRAWLIX_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# The Debian package installs its own component instead, left out of a plain install: games go
# to /usr/games, manual pages and documents are compressed, and the documents hold the
# copyright in Debian's machine-readable format and a changelog in Debian's format.
set(CRAWLIX_CHANGELOG ${PROJECT_SOURCE_DIR}/packaging/changelog)
file(STRINGS ${CRAWLIX_CHANGELOG} changelog_top LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CRAWLIX_CHANGELOG})
if(NOT changelog_top MATCHES "^${PROJECT_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog must open with an entry for version "
                        "${PROJECT_VERSION}; it opens with: ${changelog_top}")
endif()

set(CRAWLIX_DEBIAN_DIR ${PROJECT_BINARY_DIR}/debian-files)
file(MAKE_DIRECTORY ${CRAWLIX_DEBIAN_DIR})
crawlix_gzip(${CRAWLIX_MAN_PAGE} ${CRAWLIX_DEBIAN_DIR}/crawlix.6.gz)
crawlix_gzip(${CRAWLIX_CHANGELOG} ${CRAWLIX_DEBIAN_DIR}/changelog.gz)
crawlix_gzip(${PROJECT_SOURCE_DIR}/doc/server.md ${CRAWLIX_DEBIAN_DIR}/server.md.gz)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/server.md)

# The copyright file takes the holder and the licence text from LICENSE: the Expat name stands
# for its title, each line of the text is indented and blank lines become " .".
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
set(copyright_holder "")
set(license_body "")
foreach(line IN LISTS license_lines)
    if(line MATCHES "^Copyright \\(c\\) (.+)$")
        set(copyright_holder ${CMAKE_MATCH_1})
    elseif(copyright_holder STREQUAL "" OR (license_body STREQUAL "" AND line STREQUAL ""))
        continue()
    elseif(line STREQUAL "")
        string(APPEND license_body " .\n")
    else()
        string(APPEND license_body " ${line}\n")
    endif()
endforeach()
if(copyright_holder STREQUAL "")
    message(FATAL_ERROR "LICENSE has no \"Copyright (c)\" line")
endif()
# The page for browsers, which `crawlix --host` and `--serve` hand out, when a browser build
# has made it; the terminal library it embeds has its own copyright and the same licence.
set(CRAWLIX_PACKAGED_SITE share/games/${PROJECT_NAME}/site)
set(CRAWLIX_TERMINAL_LICENSE ${PROJECT_SOURCE_DIR}/devices/web/node_modules/@xterm/xterm/LICENSE)
set(site_copyright "")
if(EXISTS ${CRAWLIX_WEB_SITE}/index.html AND EXISTS ${CRAWLIX_TERMINAL_LICENSE})
    file(STRINGS ${CRAWLIX_TERMINAL_LICENSE} terminal_holders REGEX "^Copyright \\(c\\) ")
    list(TRANSFORM terminal_holders REPLACE "^Copyright \\(c\\) " "")
    list(JOIN terminal_holders "\n " terminal_holders)
    set(site_copyright "\nFiles: usr/${CRAWLIX_PACKAGED_SITE}/xterm.*\n"
                       "Copyright: ${terminal_holders}\nLicense: Expat\n")
    install(DIRECTORY ${CRAWLIX_WEB_SITE}/ DESTINATION ${CRAWLIX_PACKAGED_SITE}
            COMPONENT debian EXCLUDE_FROM_ALL)
else()
    message(STATUS "No browser build in ${CRAWLIX_WEB_SITE}: the Debian package has no page")
endif()

file(WRITE ${CRAWLIX_DEBIAN_DIR}/copyright
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: ${PROJECT_NAME}\n"
     "\n"
     "Files: *\n"
     "Copyright: ${copyright_holder}\n"
     "License: Expat\n"
     "${license_body}"
     ${site_copyright})

install(TARGETS crawlix RUNTIME DESTINATION games COMPONENT debian EXCLUDE_FROM_ALL)
# The online server as a system service, installed but not enabled (doc/server.md).
install(FILES ${PROJECT_SOURCE_DIR}/packaging/crawlix-server.service
        DESTINATION lib/systemd/system COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CRAWLIX_DEBIAN_DIR}/crawlix.6.gz DESTINATION share/man/man6
        COMPONENT debian EXCLUDE_FROM_ALL)
install(FILES ${CRAWLIX_DEBIAN_DIR}/copyright ${CRAWLIX_DEBIAN_DIR}/changelog.gz
              ${CRAWLIX_DEBIAN_DIR}/server.md.gz
        DESTINATION share/doc/${PROJECT_NAME} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_INSTALL_CMAKE_PROJECTS ${PROJECT_BINARY_DIR} ${PROJECT_NAME} debian /)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CRAWLIX_MAINTAINER "The Crawlix developers <crawlix@example.org>"
    CACHE STRING "Name and address in the Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CRAWLIX_MAINTAINER})
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Crawlix is an arcade game played in the terminal. Each player steers a snake\n"
    "head across a walled playfield, and the head leaves a trail that never goes\n"
    "away. Run into the wall, into any trail or into the other head and you die.\n"
    "Food appears now and then: take it for 10 points and the whole playfield is\n"
    "wiped clean. Every 25 moves earn a point.\n"
    "\n"
    "Two players share one keyboard, one steering with the arrow keys and the\n"
    "other with W, A, S and D; dying costs 5 points and the player with more\n"
    "points wins.\n"
    "\n"
    "It needs a terminal of at least 80x25 with 16 colours and a UTF-8 locale.")
include(CPack)
