# Writes the ctest entries of the random walk: the actions the built program can walk (its --list),
# GROUP of them a process, each walked three times (one walk ended through its window, one by SIGTERM,
# one by SIGHUP), with the oracle (ESCAPE: its Escape share; a smaller restart share than fresh walks) unless an action is AWAITING a mend.
cmake_policy(SET CMP0057 NEW)
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND ${RUNNER} --list OUTPUT_VARIABLE listed RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${RUNNER} --list failed: ${rc}")
endif()
string(REGEX MATCHALL "act[A-Za-z0-9_]+" actions "${listed}")
set(text "# Written after each build of admin_random_walk from its --list.\n")
# An action awaiting a mend is walked alone, so that the actions beside it keep the oracle.
include(${CMAKE_CURRENT_LIST_DIR}/walkgroups.cmake)
walk_groups(groups ${GROUP} "${AWAITING}" ${actions})
foreach(joined ${groups})
  string(REPLACE "," "_" name "${joined}")
  set(oracle "--escape-share ${ESCAPE} --restart-share 10")
  if(joined IN_LIST AWAITING)
    set(oracle "--no-oracle")
    string(APPEND text "add_test([=[admin_random_walk_oracle_${name}]=] [=[${RUNNER}]=] --action ${joined} --seed ${SEED} --steps ${STEPS} --ends ui,sigterm,sighup --escape-share ${ESCAPE} --quiet)\n")
    string(APPEND text "set_tests_properties([=[admin_random_walk_oracle_${name}]=] PROPERTIES ENVIRONMENT [=[${TEST_ENV}]=] TIMEOUT 600 LABELS random_walk DISABLED TRUE)\n")
  endif()
  string(APPEND text "add_test([=[admin_random_walk_${name}]=] [=[${RUNNER}]=] --action ${joined} --seed ${SEED} --steps ${STEPS} --ends ui,sigterm,sighup ${oracle} --quiet)\n")
  string(APPEND text "set_tests_properties([=[admin_random_walk_${name}]=] PROPERTIES ENVIRONMENT [=[${TEST_ENV}]=] TIMEOUT 600 LABELS random_walk COST 60)\n")
endforeach()
# Walks written out step by step, each with the order a window shows against the order it stores:
# the direct routing prefixes, a row clicked, its column filtered by the find bar and the bar closed,
# a description changed; the Web SDK's allowed origins, one inserted after the current row.
set(ordered_walks
  "DirectRoutingFindBarOrder|actDirectRouting|cell B21 in rqgRows, type C3, wait, key Escape, cell Sales manager in rqgRows, key F2, type  west, key Return, click OK"
  "WebSdkOriginInsertOrder|actWebSDK|cell https://www.quor.example in rqgOrigins, key Insert, type https://sdk.quor.example, key Return, click OK")
foreach(walk ${ordered_walks})
  string(REPLACE "|" ";" w "${walk}")
  list(GET w 0 name)
  list(GET w 1 action)
  list(GET w 2 steps)
  string(APPEND text "add_test([=[admin_random_walk_script_${name}]=] [=[${RUNNER}]=] --action ${action} --seed 1 --end ok --restart-share 0 --script [=[${steps}]=] --quiet)\n")
  string(APPEND text "set_tests_properties([=[admin_random_walk_script_${name}]=] PROPERTIES ENVIRONMENT [=[${TEST_ENV}]=] TIMEOUT 600 LABELS random_walk)\n")
endforeach()
file(WRITE ${OUT}.new "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.new ${OUT})
