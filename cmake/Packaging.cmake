# What an install puts beside the programs, and the packages CPack makes of
# it: a Debian package and a .tar.gz on Linux, a .zip on Windows.

# Packaging installs what is built and builds nothing itself: two cpack runs
# at once (the package tests) must not both rebuild the same tree.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# The documentation a user reads: the README, the CHANGELOG, the method,
# the guide with its charts, and the saved formats with their schemas (not
# the measurements, which are this project's own record, nor CONTRIBUTING).
file(GLOB memscale_guide CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     docs/guide/*.md docs/guide/*.png)
file(GLOB memscale_formats CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
     docs/formats/*.md docs/formats/*.json)
set(memscale_user_docs README.md CHANGELOG.md docs/method.md ${memscale_guide} ${memscale_formats})

if(WIN32)
  # Windows readers expect a .txt with CR LF line endings: each page goes
  # as one, its links to the other pages named as they are shipped.
  foreach(doc IN LISTS memscale_user_docs)
    get_filename_component(dir ${doc} DIRECTORY)
    if(dir STREQUAL "")
      set(dir .)
    endif()
    if(doc MATCHES "[.]md$")
      file(READ ${CMAKE_CURRENT_SOURCE_DIR}/${doc} text)
      string(REPLACE "\r\n" "\n" text "${text}")
      string(REPLACE "\n" "\r\n" text "${text}")
      string(REGEX REPLACE "[.]md([)#])" ".txt\\1" text "${text}")
      string(REGEX REPLACE "[.]md$" ".txt" name ${doc})
      file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/windows-docs/${name} "${text}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   ${CMAKE_CURRENT_SOURCE_DIR}/${doc})
      install(FILES ${CMAKE_CURRENT_BINARY_DIR}/windows-docs/${name} DESTINATION ${dir})
    else()
      install(FILES ${doc} DESTINATION ${dir})
    endif()
  endforeach()
  # The copyright as the README names it, the same way.
  file(READ ${CMAKE_CURRENT_SOURCE_DIR}/docs/copyright copyright)
  string(REPLACE "\n" "\r\n" copyright "${copyright}")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/copyright.txt "${copyright}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${CMAKE_CURRENT_SOURCE_DIR}/docs/copyright)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright.txt DESTINATION .)
else()
  # The manual pages carry the project's version.
  foreach(page memscale.1 memscale-report.1)
    configure_file(docs/${page}.in ${CMAKE_CURRENT_BINARY_DIR}/${page} @ONLY)
  endforeach()
  # Manual pages and the Debian changelog go compressed, as Debian asks
  # (-n: no name or time stamp, so the same sources give the same bytes).
  set(compressed)
  foreach(source ${CMAKE_CURRENT_BINARY_DIR}/memscale.1 ${CMAKE_CURRENT_BINARY_DIR}/memscale-report.1
                 ${CMAKE_CURRENT_SOURCE_DIR}/docs/changelog)
    get_filename_component(name ${source} NAME)
    set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND gzip -9 -n -c ${source} > ${output}
      DEPENDS ${source} VERBATIM)
    list(APPEND compressed ${output})
  endforeach()
  add_custom_target(memscale_docs ALL DEPENDS ${compressed})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/memscale.1.gz
                ${CMAKE_CURRENT_BINARY_DIR}/memscale-report.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES docs/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # Each page where the others' links look for it.
  foreach(doc IN LISTS memscale_user_docs)
    get_filename_component(dir ${doc} DIRECTORY)
    install(FILES ${doc} DESTINATION ${CMAKE_INSTALL_DOCDIR}/${dir})
  endforeach()
endif()

set(CPACK_PACKAGE_NAME memscale)
set(CPACK_PACKAGE_VENDOR "the memscale developers")
set(CPACK_PACKAGE_CONTACT "memscale developers <memscale@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR DEB TGZ)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "gnuplot-nox | gnuplot")
# CPack puts the summary line above this.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "memscale times a fixed amount of memory work per thread as 1, 2, ... 8
threads do it at once: 100 in-place increment passes over a 40 MiB array
each. Where the time stops staying flat as threads are added, memory
bandwidth is saturated.
.
memscale-report turns memscale's lines into bandwidth, speedup and
efficiency per thread count, as a table, CSV or JSON, and draws a chart
with gnuplot.")

include(CPack)
