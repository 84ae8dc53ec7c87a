cmake_minimum_required(VERSION 3.25)
# The object files compiled for a wider instruction set may define no symbol
# that another translation unit could share (an inline or template function
# the linker would keep for everyone): every symbol they define is local,
# except their entry points, functions in the namespace named after the set
# (NAMESPACE, as in network::avx2::layer_outputs). Every object has one at least.
separate_arguments(objects UNIX_COMMAND "${OBJECTS}")
foreach(object IN LISTS objects)
  execute_process(COMMAND ${NM} --defined-only -C ${object} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(entries 0)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
      set(type "${CMAKE_MATCH_1}")
      set(symbol "${CMAKE_MATCH_2}")
      # DW.ref.__gxx_personality_v0 is the one pointer to the C++ run-time's
      # unwinding routine that every object with unwinding information
      # shares (a sanitizer's build gives large stack frames some): data
      # the same in every unit, not code.
      if((type MATCHES "^[A-Z]$" OR type STREQUAL "u") AND NOT symbol STREQUAL "DW.ref.__gxx_personality_v0")
        if(type STREQUAL "T" AND symbol MATCHES "^([A-Za-z_][A-Za-z_0-9]*::)*${NAMESPACE}::[A-Za-z_][A-Za-z_0-9]*\\(")
          math(EXPR entries "${entries} + 1")
        else()
          message(FATAL_ERROR "${object} defines the shared symbol ${symbol} (${type})")
        endif()
      endif()
    endif()
  endforeach()
  if(entries EQUAL 0)
    message(FATAL_ERROR "${object} defines no entry point in a namespace ${NAMESPACE}")
  endif()
endforeach()
