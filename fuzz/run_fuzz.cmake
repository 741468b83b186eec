# Runs one fuzz target for a bounded time on a fresh copy of its seed corpus
# (the corpus in the source tree is never changed by a run). A crash, a
# sanitizer report, a broken invariant, a leak or a slow input fails the test;
# the input that did it is kept in WORK/artifacts. The fuzzer's progress lines go
# to WORK/fuzz.log and are shown only when the run fails.
#   cmake -DFUZZER=<program> -DCORPUS=<dir> -DWORK=<dir> -DSECONDS=<n> -P run_fuzz.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/corpus ${WORK}/artifacts)
file(GLOB seeds ${CORPUS}/*)
if(seeds)
  file(COPY ${seeds} DESTINATION ${WORK}/corpus)
endif()
execute_process(
  COMMAND ${FUZZER} -max_total_time=${SECONDS} -rss_limit_mb=2048 -timeout=10
          -print_final_stats=1 -artifact_prefix=${WORK}/artifacts/ ${WORK}/corpus
  RESULT_VARIABLE result
  OUTPUT_FILE ${WORK}/fuzz.log ERROR_FILE ${WORK}/fuzz.log)
if(NOT result EQUAL 0)
  # The report is at the end of the log, after the fuzzer's progress lines.
  file(STRINGS ${WORK}/fuzz.log lines)
  list(LENGTH lines count)
  set(first 0)
  if(count GREATER 80)
    math(EXPR first "${count} - 80")
  endif()
  list(SUBLIST lines ${first} -1 report)
  list(JOIN report "\n" report)
  file(GLOB artifacts ${WORK}/artifacts/*)
  message(FATAL_ERROR "${report}\nfuzzing failed (${result}); input kept in: ${artifacts}; whole log: ${WORK}/fuzz.log")
endif()
file(STRINGS ${WORK}/fuzz.log done REGEX "^Done [0-9]+ runs")
message(STATUS "${done}")
