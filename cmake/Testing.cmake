# The test programs. Each unit test is also built with sanitizers:
# ThreadSanitizer for the platform layer, AddressSanitizer with
# UndefinedBehaviorSanitizer for all unit tests.
include(GoogleTest)

if(NOT TARGET memscale-report)
  message(FATAL_ERROR "the tests need memscale-report, and so nlohmann-json "
                      "(Debian package nlohmann-json3-dev)")
endif()

if(CMAKE_CROSSCOMPILING OR WIN32)
  # No prebuilt GoogleTest for the target: build it from Debian's sources.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(MEMSCALE_GTEST gtest_main gtest)
else()
  find_package(GTest REQUIRED)
  set(MEMSCALE_GTEST GTest::gtest_main GTest::gtest)
endif()

# Cross builds: whether the tests that run under the emulator (Wine) are
# registered. The test command turns it off on a machine whose kernel cannot
# start the emulator, where listing their cases would fail, and the package
# checks still run.
option(MEMSCALE_EMULATED_TESTS "Register the tests that run under the emulator" ON)
set(MEMSCALE_REGISTER_TESTS ON)
if(CMAKE_CROSSCOMPILING AND NOT MEMSCALE_EMULATED_TESTS)
  set(MEMSCALE_REGISTER_TESTS OFF)
endif()

# Sanitizer builds are optimized lightly and carry line tables only: their
# reports still name file and line, and the largest test file compiles in
# a fifth of the time it takes at -O3 with full debug information.
set(MEMSCALE_SANITIZE_thread -fsanitize=thread -O1 -g1)
set(MEMSCALE_SANITIZE_address -fsanitize=address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer -O1 -g1)

# The report's libraries in the sanitizers' flavours, each compiled once for
# all the tests that run under that sanitizer.
if(NOT WIN32)
  memscale_report_libraries(_asan ${MEMSCALE_SANITIZE_address})
  memscale_report_libraries(_tsan ${MEMSCALE_SANITIZE_thread})
endif()

# How the cases themselves are optimized (the code they test is built as
# shipped): not at all. A table of cases runs in microseconds either way,
# and the largest case file compiles in four fifths of its time at -O1.
set(MEMSCALE_CASES_OPTIMIZE -O0)

# memscale_register(TARGET PREFIX [MEASURE FILTER] [ARGS...]) registers the
# cases of a GoogleTest program with CTest. The cases FILTER matches (a
# GoogleTest filter) measure this machine for real and take seconds each:
# they carry the label "measure", so that `ctest -LE measure` runs the rest
# in a few seconds, and each runs alone (RUN_SERIAL), whatever -j CTest is
# given: beside other tests, a machine of many CPUs ran a dozen at once and
# their figures were each other's. ARGS go to gtest_discover_tests.
function(memscale_register target prefix)
  cmake_parse_arguments(R "" "MEASURE" "" ${ARGN})
  if(R_MEASURE)
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." TEST_FILTER "-${R_MEASURE}"
                         ${R_UNPARSED_ARGUMENTS})
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." TEST_FILTER "${R_MEASURE}"
                         ${R_UNPARSED_ARGUMENTS} PROPERTIES LABELS measure RUN_SERIAL TRUE)
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." ${R_UNPARSED_ARGUMENTS})
  endif()
endfunction()

# memscale_register_whole(TARGET MEASURE) registers a program as one test
# that runs all its cases in one process (and the cases MEASURE matches as
# another, labelled "measure"). For a sanitizer's program: its cases are the
# plain program's again, each already a test of its own there, and a
# process each would cost more than the cases themselves (over 600
# processes). For the Windows builds under Wine: see memscale_test.
function(memscale_register_whole target measure)
  if(measure)
    add_test(NAME ${target} COMMAND ${target} --gtest_filter=-${measure})
    add_test(NAME ${target}.measure COMMAND ${target} --gtest_filter=${measure})
    set_tests_properties(${target}.measure PROPERTIES LABELS measure RUN_SERIAL TRUE)
  else()
    add_test(NAME ${target} COMMAND ${target})
  endif()
endfunction()

# memscale_test(NAME SOURCES ... [LIBS ...] [SANITIZERS thread address]
#               [MEASURE FILTER])
# Builds NAME from SOURCES with GoogleTest, linked with LIBS (libraries
# made by memscale_report_libraries, named by their plain flavour),
# registers its cases with CTest, and does the same for NAME_tsan /
# NAME_asan, with the LIBS of that flavour, where the sanitizer is asked for
# and the compiler targets a system that has it.
# GoogleTest's header, parsed once for every file of cases rather than
# once per file: at -O0 a file of cases spends most of its time in headers.
# One precompiled header for all of them, made with the cases' options; a
# file compiled with other options parses the header as text instead.
add_library(memscale_cases_header OBJECT tests/cases_header.cpp)
target_compile_options(memscale_cases_header PRIVATE ${MEMSCALE_CASES_OPTIMIZE})
target_link_libraries(memscale_cases_header PRIVATE ${MEMSCALE_GTEST})
target_precompile_headers(memscale_cases_header PRIVATE <gtest/gtest.h> <string> <vector>)
function(memscale_cases_header target)
  target_precompile_headers(${target} REUSE_FROM memscale_cases_header)
endfunction()

function(memscale_test name)
  cmake_parse_arguments(T "" "MEASURE" "SOURCES;LIBS;SANITIZERS" ${ARGN})
  set(measure)
  if(T_MEASURE)
    set(measure MEASURE ${T_MEASURE})
  endif()
  set(variants plain)
  if(NOT WIN32)
    list(APPEND variants ${T_SANITIZERS})
  endif()
  # Where its own sources are the cases alone (the code under test is the
  # libraries'), they are compiled once, into NAME_cases, for the plain
  # program and the AddressSanitizer one: that one finds what the cases do
  # to the libraries, which are instrumented (memscale_report_libraries),
  # and its build is not paid twice. ThreadSanitizer needs every thread's
  # code instrumented, so the cases are compiled again for it.
  if(T_LIBS)
    add_library(${name}_cases OBJECT ${T_SOURCES})
    target_include_directories(${name}_cases PRIVATE src tests)
    # Tables of cases gain nothing from -O3 and compile in half the time
    # without it.
    target_compile_options(${name}_cases PRIVATE ${MEMSCALE_CASES_OPTIMIZE})
    target_link_libraries(${name}_cases PRIVATE ${T_LIBS} ${MEMSCALE_GTEST})
    memscale_cases_header(${name}_cases)
  endif()
  foreach(variant IN LISTS variants)
    if(variant STREQUAL plain)
      set(suffix "")
    elseif(variant STREQUAL thread)
      set(suffix _tsan)
    else()
      set(suffix _asan)
    endif()
    set(target ${name}${suffix})
    if(T_LIBS AND NOT variant STREQUAL thread)
      add_executable(${target} $<TARGET_OBJECTS:${name}_cases>)
    else()
      add_executable(${target} ${T_SOURCES})
      target_include_directories(${target} PRIVATE src tests)
      if(T_LIBS)
        target_compile_options(${target} PRIVATE ${MEMSCALE_CASES_OPTIMIZE})
      endif()
      if(NOT variant STREQUAL plain)
        target_compile_options(${target} PRIVATE ${MEMSCALE_SANITIZE_${variant}})
      endif()
    endif()
    foreach(lib IN LISTS T_LIBS)
      target_link_libraries(${target} PRIVATE ${lib}${suffix})
    endforeach()
    target_link_libraries(${target} PRIVATE ${MEMSCALE_GTEST} ${MEMSCALE_LAYER_LIBS})
    if(NOT variant STREQUAL plain)
      target_link_options(${target} PRIVATE ${MEMSCALE_SANITIZE_${variant}})
    endif()
    if(NOT MEMSCALE_REGISTER_TESTS)
      # Built, not registered: see MEMSCALE_EMULATED_TESTS.
    elseif(CMAKE_CROSSCOMPILING)
      # Under the emulator (Wine) each process costs about a second to
      # start, more than most cases take: a program runs its cases in one
      # process, as a sanitizer's does natively, and nothing is listed
      # through the emulator at build time, so a machine whose kernel cannot
      # start it still builds. A crash inside the emulator may still end
      # with status 0: the run passes only when GoogleTest says so at its
      # end and names no failed case.
      memscale_register_whole(${target} "${T_MEASURE}")
      set(runs ${target})
      if(T_MEASURE)
        list(APPEND runs ${target}.measure)
      endif()
      set_tests_properties(${runs} PROPERTIES
        PASS_REGULAR_EXPRESSION "\\[  PASSED  \\] [0-9]+ tests?\\."
        FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
    elseif(NOT variant STREQUAL plain)
      memscale_register_whole(${target} "${T_MEASURE}")
    else()
      memscale_register(${target} ${target} ${measure} DISCOVERY_TIMEOUT 60)
    endif()
  endforeach()
endfunction()

# memscale_program_test(NAME PREFIX SOURCE files PROGRAMS ... DEFINITIONS ...
#                       [MEASURE FILTER])
# A test that runs built programs as a user would (POSIX only): SOURCE with
# the shared runner, told where the PROGRAMS are through DEFINITIONS.
function(memscale_program_test name prefix)
  cmake_parse_arguments(T "" "MEASURE" "SOURCE;PROGRAMS;DEFINITIONS" ${ARGN})
  set(measure)
  if(T_MEASURE)
    set(measure MEASURE ${T_MEASURE})
  endif()
  add_executable(${name} ${T_SOURCE} tests/run_program.cpp)
  target_compile_options(${name} PRIVATE ${MEMSCALE_CASES_OPTIMIZE})
  target_include_directories(${name} PRIVATE tests)
  target_link_libraries(${name} PRIVATE ${MEMSCALE_GTEST})
  target_compile_definitions(${name} PRIVATE ${T_DEFINITIONS})
  memscale_cases_header(${name})
  add_dependencies(${name} ${T_PROGRAMS})
  memscale_register(${name} ${prefix} ${measure} DISCOVERY_TIMEOUT 60)
endfunction()

memscale_test(layer_test
  SOURCES tests/layer_test.cpp ${MEMSCALE_LAYER_SOURCES}
  SANITIZERS thread address)

memscale_test(worker_test
  SOURCES tests/worker_test.cpp tests/alloc_double.cpp ${MEMSCALE_CORE_SOURCES}
  SANITIZERS address)

memscale_test(kernel_test
  SOURCES tests/kernel_test.cpp ${MEMSCALE_KERNEL_SOURCES} src/core/work_array.cpp
          src/core/worker.cpp src/core/signals.cpp ${MEMSCALE_LAYER_SOURCES}
  SANITIZERS address)
target_compile_definitions(kernel_test PRIVATE MEMSCALE_X86=$<BOOL:${MEMSCALE_X86}>)
if(TARGET kernel_test_asan)
  target_compile_definitions(kernel_test_asan PRIVATE MEMSCALE_X86=$<BOOL:${MEMSCALE_X86}>)
endif()

if(NOT WIN32)
  # The driver with a double of the allocator, wrapped around the layer's
  # CreateThread, WaitForSingleObject, SetEvent and timeGetTime by the linker.
  add_executable(memscale_fault src/memscale/driver.cpp tests/fault_double.cpp
                 ${MEMSCALE_CORE_SOURCES})
  target_include_directories(memscale_fault PRIVATE src)
  target_link_libraries(memscale_fault PRIVATE ${MEMSCALE_LAYER_LIBS})
  target_link_options(memscale_fault PRIVATE
    -Wl,--wrap=CreateThread -Wl,--wrap=WaitForSingleObject
    -Wl,--wrap=SetEvent -Wl,--wrap=timeGetTime)

  memscale_program_test(e2e_test e2e
    SOURCE tests/e2e_test.cpp
    MEASURE "*"
    PROGRAMS memscale memscale_fault
    DEFINITIONS MEMSCALE_BIN="$<TARGET_FILE:memscale>"
                MEMSCALE_FAULT_BIN="$<TARGET_FILE:memscale_fault>")
endif()

# One test program per folder of report/, its cases in the test folder of
# the same name. (The parts' tests that make sysfs trees or files with POSIX
# calls are not built for Windows.)
set(posix_only)
if(NOT WIN32)
  set(posix_only ON)
endif()

# runs/: memscale's lines read, the figures per worker count, the intervals.
if(posix_only)
  memscale_test(runs_test
    SOURCES tests/runs/parse_test.cpp tests/runs/stats_test.cpp tests/runs/interval_test.cpp
    LIBS memscale_report_parts
    SANITIZERS address)
endif()

# machine/: the platform's reader against the real system (Wine's calls in
# the Windows builds), where the CPUs sit, and the parsers of sysfs, SMBIOS
# and CPUID on fixtures.
set(machine_sources tests/machine/this_machine_test.cpp tests/machine/placement_test.cpp)
if(posix_only)
  list(APPEND machine_sources tests/machine/sysfs_test.cpp tests/machine/smbios_test.cpp
       tests/machine/cpuid_test.cpp tests/machine/context_test.cpp tests/machine/same_test.cpp)
endif()
memscale_test(machine_test SOURCES ${machine_sources} LIBS memscale_report_parts
  SANITIZERS address)

# judge/: the rules, each on its typed result: a table of cases a rule.
set(judge_sources tests/judge/levels_test.cpp tests/judge/headline_test.cpp tests/judge/answer_test.cpp tests/judge/peak_test.cpp tests/judge/matrix_test.cpp
    tests/judge/disagreement_test.cpp tests/judge/fit_test.cpp tests/judge/pinned_test.cpp
    tests/judge/limiter_test.cpp tests/judge/trust_test.cpp tests/judge/page_sizes_test.cpp
    tests/judge/saturation_test.cpp tests/judge/precision_test.cpp)
if(posix_only)
  list(APPEND judge_sources tests/judge/busy_test.cpp tests/judge/reach_test.cpp
       tests/judge/reported_test.cpp)
endif()
memscale_test(judge_test SOURCES ${judge_sources} LIBS memscale_report_parts
  SANITIZERS address)
# The saturation point's interval and the limiter on synthetic sweeps and
# curves with a known answer: the simulation confidence_bench prints.
memscale_test(confidence_test SOURCES tests/judge/confidence_test.cpp bench/confidence_sim.cpp
  LIBS memscale_report_parts)
target_include_directories(confidence_test_cases PRIVATE bench)

# output/: each finding in words, the notes, the formats and the charts'
# scripts.
set(output_sources tests/output/scaling_test.cpp tests/output/answer_test.cpp tests/output/matrix_test.cpp)
if(posix_only)
  list(APPEND output_sources tests/output/notes_test.cpp tests/output/formats_test.cpp
       tests/output/page_sizes_test.cpp tests/output/words_test.cpp)
endif()
memscale_test(output_test SOURCES ${output_sources} LIBS memscale_report_parts
  SANITIZERS address)

# page/: the page and Markdown, outside text in them, and a page read back.
memscale_test(page_test SOURCES tests/page/page_test.cpp LIBS memscale_report_parts
  SANITIZERS address)
target_include_directories(page_test PRIVATE ${MEMSCALE_JSON_DIR})

# measure/: the plans, and short real measurements with threads pinned: the
# thread sweep, latency with load threads, the hierarchy sweep with the
# benchmark's own pass (under Wine on Windows).
memscale_test(measure_test
  SOURCES tests/measure/plan_test.cpp tests/measure/scaling_sweep_test.cpp tests/measure/rounds_test.cpp
          tests/measure/latency_test.cpp tests/measure/hierarchy_test.cpp tests/measure/matrix_test.cpp
  LIBS memscale_report_measure
  SANITIZERS thread address
  MEASURE "Sweep.*:Rules.StoppedBeforeTheFirstRoundMeasuresNothing:LatencyMeasured.*:MatrixMeasured.*")
if(NOT WIN32)
  # The same with the layer's processor calls wrapped by a double that
  # pretends 256 CPUs: more threads than one wait takes; and its clock,
  # which a test may script.
  # And every document saved from that path on machines of 1 to 4,096
  # CPUs, read back (tests/saved/machine_sizes_test.cpp: it needs the
  # double, so it is this program's).
  memscale_test(scaling_many_test
    SOURCES tests/measure/many_threads_test.cpp tests/measure/scaling_double.cpp
            tests/saved/machine_sizes_test.cpp
    LIBS memscale_report_measure
    MEASURE "ManyThreads.*:Pretended/MachineSizes.*")
  target_link_options(scaling_many_test PRIVATE
    -Wl,--wrap=SetThreadGroupAffinity -Wl,--wrap=GetCurrentProcessorNumberEx
    -Wl,--wrap=QueryPerformanceCounter)
endif()

if(posix_only)
  # text/, saved/, input/, compare/, exports/, fleet/, process/.
  memscale_test(text_test SOURCES tests/text/text_test.cpp LIBS memscale_report_parts
    SANITIZERS address)
  memscale_test(saved_test
    SOURCES tests/saved/saved_test.cpp tests/saved/latency_json_test.cpp
            tests/saved/page_sizes_json_test.cpp tests/saved/matrix_json_test.cpp
    LIBS memscale_report_parts
    SANITIZERS address)
  memscale_test(input_test SOURCES tests/input/input_test.cpp LIBS memscale_report_parts
    SANITIZERS address)
  target_compile_definitions(input_test_cases PRIVATE
    FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/report/fixtures"
    GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/app/golden")
  memscale_test(compare_test
    SOURCES tests/compare/compare_test.cpp tests/compare/judge_curve_test.cpp
    LIBS memscale_report_parts
    SANITIZERS address)
  memscale_test(exports_test SOURCES tests/exports/exports_test.cpp LIBS memscale_report_parts
    SANITIZERS address)
  memscale_test(fleet_test SOURCES tests/fleet/fleet_test.cpp LIBS memscale_report_parts
    SANITIZERS address)
  memscale_test(process_test SOURCES tests/process/process_test.cpp LIBS memscale_report_parts
    SANITIZERS address)
endif()

# Debian's python3, where its python3-jsonschema is installed: the checks of
# the saved documents against their schemas, and of the documentation.
if(EXISTS /usr/bin/python3)
  set(MEMSCALE_PYTHON /usr/bin/python3)
else()
  find_program(MEMSCALE_PYTHON python3 NO_CACHE)
endif()

if(NOT WIN32)
  # The program with the probe between runs scripted by a double: runs are
  # judged disturbed as a test says, whatever else the machine runs.
  add_executable(report_scripted_probe tests/app/probe_double.cpp
                 $<TARGET_OBJECTS:memscale_report_app>)
  target_link_libraries(report_scripted_probe PRIVATE memscale_report_measure)
  memscale_program_test(report_cli_test report_cli
    SOURCE tests/app/cli.cpp tests/app/runs_test.cpp tests/app/options_test.cpp tests/app/repeat_test.cpp
           tests/app/compare_test.cpp tests/app/configs_test.cpp tests/app/hierarchy_test.cpp
           tests/app/scaling_test.cpp tests/app/latency_test.cpp tests/app/output_test.cpp
           tests/app/exports_test.cpp tests/app/fleet_test.cpp tests/app/slurm_test.cpp
           tests/app/page_test.cpp tests/app/answer_test.cpp
    MEASURE "MeasuredHere.*:Scaling.*:Latency.*:SavedResults.PassKernelIsMeasuredOnlyForRunsMadeHere"
    PROGRAMS memscale-report memscale report_scripted_probe
    DEFINITIONS REPORT_BIN="$<TARGET_FILE:memscale-report>"
                PROBE_REPORT_BIN="$<TARGET_FILE:report_scripted_probe>"
                FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/report/fixtures"
                MAN_PAGE="${CMAKE_CURRENT_SOURCE_DIR}/docs/memscale-report.1.in"
                PYTHON="${MEMSCALE_PYTHON}"
                CHECK_SCHEMAS="${CMAKE_CURRENT_SOURCE_DIR}/tests/docs/check_schemas.py"
                FORMATS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/docs/formats"
                MEMSCALE_VERSION="${PROJECT_VERSION}")
  target_include_directories(report_cli_test PRIVATE ${MEMSCALE_JSON_DIR})
endif()

if(NOT WIN32)
  # The comparison with the headline and the busy findings reworded by a
  # link-time double of the files that word them: it still picks them by
  # their kind.
  memscale_test(compare_kind_test
    SOURCES tests/compare/notes_by_kind_test.cpp tests/compare/reworded_notes_double.cpp
    LIBS memscale_report_parts)
endif()

# memscale-report's every output held byte for byte against golden files:
# the program with the machine for memscale's lines fixed by a double.
if(NOT WIN32)
  add_executable(report_fixed_machine tests/app/this_machine_double.cpp
                 $<TARGET_OBJECTS:memscale_report_app>)
  target_link_libraries(report_fixed_machine PRIVATE memscale_report_measure)
  memscale_program_test(golden_test golden
    SOURCE tests/app/golden_test.cpp
    PROGRAMS report_fixed_machine
    DEFINITIONS REPORT_BIN="$<TARGET_FILE:report_fixed_machine>"
                FIXTURES_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/report/fixtures"
                GOLDEN_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/app/golden")
endif()

if(WIN32 AND MEMSCALE_REGISTER_TESTS)
  # memscale.exe end to end: eight report lines ending in CR LF, status 0,
  # with and without arguments.
  foreach(args "" "--threads 2 x")
    string(MAKE_C_IDENTIFIER "memscale_exe_${args}" name)
    add_test(NAME ${name}
      COMMAND ${CMAKE_COMMAND} "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
              "-DPROGRAM=$<TARGET_FILE:memscale>" "-DARGS=${args}"
              -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/CheckWindowsRun.cmake)
  endforeach()
endif()

# What an install and the packages give a user, where the tools to look
# inside them are installed.
find_program(MEMSCALE_LINTIAN lintian)
find_program(MEMSCALE_DPKG_DEB dpkg-deb)
find_program(MEMSCALE_UNZIP unzip)
if(WIN32)
  set(package_checks)
  if(MEMSCALE_UNZIP)
    list(APPEND package_checks zip)
  endif()
else()
  set(package_checks install tgz)
  if(MEMSCALE_LINTIAN AND MEMSCALE_DPKG_DEB)
    list(APPEND package_checks deb)
  endif()
endif()
foreach(check IN LISTS package_checks)
  add_test(NAME package_${check}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_package.sh ${check}
            ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  # Each works in a folder of its own; cpack's runs still go one at a time.
  set_tests_properties(package_${check} PROPERTIES RESOURCE_LOCK cpack)
endforeach()

# The first command: the setup installs only what is missing and says what
# to run where it may not; a configure without nlohmann-json names it last.
if(NOT WIN32)
  add_test(NAME setup COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/setup_test.sh
                              ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_COMMAND})
endif()

# The layout: every source file includes only the folders its folder's line
# in CONTRIBUTING.md allows.
if(NOT WIN32)
  add_test(NAME layout COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/check_layout.sh
                               ${CMAKE_CURRENT_SOURCE_DIR})
endif()

# The documentation: every example in the README and the guide is its
# golden file's output, every link finds its page and heading, the option
# reference is the manual pages', and
# every saved document the golden files and fixtures hold is valid against
# its schema in docs/formats (python3-jsonschema); the checks themselves
# find a stale example and a faulty document.
if(NOT WIN32)
  file(GLOB memscale_guide_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/docs/guide/*.md)
  file(GLOB memscale_saved_documents CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/golden/*.txt
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/golden/*.html
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/report/fixtures/*.json
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/report/fixtures/fleet/*.json)
  add_test(NAME docs_examples
    COMMAND ${MEMSCALE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/docs/check_examples.py
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/golden
            ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${memscale_guide_pages})
  file(GLOB memscale_pages CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.md
       ${CMAKE_CURRENT_SOURCE_DIR}/docs/*.md ${CMAKE_CURRENT_SOURCE_DIR}/docs/guide/*.md
       ${CMAKE_CURRENT_SOURCE_DIR}/docs/formats/*.md)
  add_test(NAME docs_links
    COMMAND ${MEMSCALE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/docs/check_links.py
            ${CMAKE_CURRENT_SOURCE_DIR} ${memscale_pages})
  add_test(NAME docs_options
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/docs/check_options.sh ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME docs_schemas
    COMMAND ${MEMSCALE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/docs/check_schemas.py
            ${CMAKE_CURRENT_SOURCE_DIR}/docs/formats ${memscale_saved_documents})
  add_test(NAME docs_checks
    COMMAND ${MEMSCALE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/docs/docs_test.py ${CMAKE_CURRENT_SOURCE_DIR})

  # The pages in a real browser, headless Chromium (Debian's chromium): each
  # golden page loads with no error and no request, its charts drawn and its
  # hostile names shown as text; and the check fails pages made faulty.
  file(GLOB memscale_golden_pages CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/golden/*.html)
  add_test(NAME page_browser
    COMMAND ${MEMSCALE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/page/browser_check.py
            ${memscale_golden_pages})
  add_test(NAME page_browser_checks
    COMMAND ${MEMSCALE_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/tests/page/browser_check_test.py
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/golden/page_runs.html)
  set_tests_properties(page_browser page_browser_checks PROPERTIES SKIP_RETURN_CODE 77)
endif()
