# A Debian package through CPack: cpack -G DEB in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR "${TALVENOR_AUTHORS}")
set(CPACK_PACKAGE_CONTACT "${TALVENOR_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${TALVENOR_TITLE} is a small desktop program that searches for prime numbers from
the moment its window opens. It tests the odd numbers from 7 upwards,
dividing each only by the primes found so far, and shows the counts of
numbers tested and primes found.
.
Every prime goes into Prime.txt in the current directory as soon as it is
found; the file is also the program's only list of known primes. Stopping
the search or closing the window gives a summary message and a summary
block at the end of the file.")
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${PROJECT_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window also runs natively under Wayland, through Qt's plugin for it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# A package whose dependencies could not be computed (dpkg-shlibdeps or file missing) would
# install anywhere and fail to start where Qt is missing: cpack fails instead.
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_BINARY_DIR}/check_package_depends.cmake)
file(WRITE ${CMAKE_BINARY_DIR}/check_package_depends.cmake [[
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.deb$")
        execute_process(COMMAND dpkg-deb -f ${package} Depends
            OUTPUT_VARIABLE depends OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        if(depends STREQUAL "")
            file(REMOVE ${package})
            message(FATAL_ERROR "${package} would depend on nothing, so it is not made: "
                "its dependencies are computed by dpkg-shlibdeps (in dpkg-dev) and file")
        endif()
    endif()
endforeach()
]])
include(CPack)
