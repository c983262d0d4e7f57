# A locale whose decimal mark is a comma, for the tests that prove the
# engine's numbers do not follow the process's locale. localedef (libc-bin)
# compiles it from the locale sources (Debian package locales) into the build
# tree when the tests run, so no system locale needs installing.
#
# lomasql_comma_locale_generation(): the test that makes it (once, before the
# tests that use it are added).
# lomasql_comma_locale_tests(test...): the tests run after the locale is made,
# with LC_ALL naming it.
set(LOMASQL_COMMA_LOCALE_DIR ${CMAKE_BINARY_DIR}/locales)

function(lomasql_comma_locale_generation)
  find_program(LOCALEDEF_EXECUTABLE localedef REQUIRED)
  file(MAKE_DIRECTORY ${LOMASQL_COMMA_LOCALE_DIR})
  add_test(NAME comma_locale_generation
           COMMAND ${LOCALEDEF_EXECUTABLE} -i de_DE -f UTF-8 ${LOMASQL_COMMA_LOCALE_DIR}/de_DE.UTF-8)
  set_tests_properties(comma_locale_generation PROPERTIES FIXTURES_SETUP comma_locale)
endfunction()

function(lomasql_comma_locale_tests)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT "LOCPATH=${LOMASQL_COMMA_LOCALE_DIR}" "LC_ALL=de_DE.UTF-8"
               "LOMASQL_COMMA_LOCALE=required")
  set_tests_properties(${ARGN} PROPERTIES FIXTURES_REQUIRED comma_locale)
endfunction()
