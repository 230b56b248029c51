# quillary_module(NAME SOURCES ... DEPS ...): one static library per layer folder.
# Targets are called quillary_<NAME>; the include root is src/, so headers are
# included as "foundation/Stream.h". QT_WIDGETS and MOC run moc over Q_OBJECT classes; MOC is
# for libraries that use signals but no widget.
function(quillary_module name)
  cmake_parse_arguments(M "QT_WIDGETS;MOC" "" "SOURCES;DEPS" ${ARGN})
  add_library(quillary_${name} STATIC ${M_SOURCES})
  target_include_directories(quillary_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(quillary_${name} PUBLIC ${M_DEPS})
  if(M_QT_WIDGETS OR M_MOC)
    set_target_properties(quillary_${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# quillary_test(NAME SOURCES ... LIBS ...): a GoogleTest program registered with ctest.
# Every test runs on Qt's offscreen platform, so no display is needed.
function(quillary_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE QUILLARY_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
               # Leaks of libraries that keep their data for the process's life.
               ENVIRONMENT_MODIFICATION "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp"
    DISCOVERY_TIMEOUT 60)
endfunction()

# quillary_fuzzer(NAME SOURCES ... LIBS ...): a libFuzzer target (clang, -DQUILLARY_FUZZ=ON).
function(quillary_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()
