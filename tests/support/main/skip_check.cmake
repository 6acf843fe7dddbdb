# Runs the probe one test at a time, as CTest does, and checks the skip marker:
# printed for a test that skipped itself, never for a failed suite set-up nor for
# a plain pass.
#   cmake -DPROBE=<skip_probe> -DMARKER=<marker> -P skip_check.cmake
function(expect filter want_code want_marker)
  execute_process(COMMAND ${PROBE} --gtest_filter=${filter} RESULT_VARIABLE code
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${out}" "${MARKER}" at)
  if(at EQUAL -1)
    set(marked NO)
  else()
    set(marked YES)
  endif()
  if(want_code STREQUAL "fail")
    set(code_ok NO)
    if(NOT code EQUAL 0)
      set(code_ok YES)
    endif()
  else()
    set(code_ok NO)
    if(code EQUAL 0)
      set(code_ok YES)
    endif()
  endif()
  if(NOT code_ok OR NOT marked STREQUAL want_marker)
    message(FATAL_ERROR "${filter}: exit ${code}, marker ${marked}; "
                        "wanted ${want_code}, marker ${want_marker}\n${out}${err}")
  endif()
endfunction()

expect("SetUpFails.NeverRuns" fail NO)
expect("SkipsItself.Skips" pass YES)
expect("Passes.Passes" pass NO)
