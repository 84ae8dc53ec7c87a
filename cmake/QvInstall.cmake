# Where `cmake --install` puts things: the programs in bin/, a man page for
# each in share/man/man1/, the README and the examples in share/doc/.

set(CMAKE_INSTALL_DOCDIR "share/doc/quendar-vosmerk" CACHE PATH "Documentation (README, examples)")
include(GNUInstallDirs)

# qv_install_program(TARGET MAN_PAGE): installs a program and its man page.
function(qv_install_program target man_page)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# qv_install_documents(EXAMPLE_FILE...): the README and the examples.
function(qv_install_documents)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
  set(example_files ${ARGN})
  foreach(file ${example_files})
    if(file MATCHES "\\.sh$")
      install(PROGRAMS ${file} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
    else()
      install(FILES ${file} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
    endif()
  endforeach()
endfunction()

# qv_install_example_directory(NAME FILE...): an example of its own, in
# examples/NAME/ beside the others.
function(qv_install_example_directory name)
  install(FILES ${ARGN} DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/${name})
endfunction()
