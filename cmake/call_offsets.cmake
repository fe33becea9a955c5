# The manual page of kv_inst2 with the table of this build's call offsets:
# the offset in a report's address names the call of the patch run that
# failed, and it moves with every line written above that call, so the table
# is made from the sources that the program is built from. An offset is the
# line of the call in its file of the patch run's listing (kListing in
# patcher/patch_run.cc), each file 400h lines further on than the one before;
# a call outside the listing (the frame's lock of the folder) comes after it.
#   cmake -DSOURCE_DIR=DIR -DPAGE=TEMPLATE -DOUTPUT=PAGE -P call_offsets.cmake
# The template's line ".\" @CALL_OFFSETS@" becomes the table. A call of an
# operation that the table cannot put in words stops the build.
cmake_minimum_required(VERSION 3.20)

# What each operation of the line files and the command runner does, with
# @1@ and @2@ for the files or the command line of its first two arguments.
set(does_open_for_reading "open @1@ to read")
set(does_open_for_writing "open @1@ to write, made when missing")
set(does_open_read_write "open @1@ to read and write, made empty when missing")
set(does_opens_for_reading "open @1@ to read, where it can be read")
set(does_opens_for_comparing
    "open @1@ to compare with what is written to it, where it can be read")
set(does_holds_what_was_written "compare @1@ with what was written to it")
set(does_check_file_or_missing
    "open @1@ to read, where it exists, and check that it is a file")
set(does_is_in_folder "look for @1@ in the folder's listing")
set(does_look_before_command "look for a folder or a link at kvb_rune.bak, kvb_rune.ini or rune.ini, which the command would follow (Windows)")
set(does_own_new_files_like "look @1@ up, and its owner")
set(does_give_named_files_mode "give @1@ the permission bits of rune.ini")
set(does_named_file_replaced "take the installed rune.ini for the configuration")
set(does_owned_by_stranger "look at the owner of @1@")
set(does_is_own_file "look at the owner, the names and the mode of @1@")
set(does_flush_file "put @1@ on disk")
set(does_is_read_only "look at the read-only mark of @1@")
set(does_open_for_discarding "open an output that keeps nothing, in place of @1@")
set(does_file_length "measure @1@")
set(does_at_end "read @1@")
set(does_encode_like "read the start of @2@, to write @1@ in its encoding")
set(does_odd_byte_at_end "look at the end of @1@")
set(does_read_line "read @1@")
set(does_copy_plain_lines "copy lines of @1@ to @2@")
set(does_write_line "write @1@")
set(does_same_bytes "compare @2@ with @1@")
set(does_holds_cut_copy "compare @1@ with @2@")
set(does_close_file "close @1@")
set(does_run_command "run the command @1@")
set(does_check_interpreter "find the command interpreter")

# The lines of a source file as a list, one element a line, numbered from 1
# at index 1; semicolons and square brackets, which a list would take for
# its own, are replaced.
function(read_lines path out)
  file(READ "${path}" text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "[" "<" text "${text}")
  string(REPLACE "]" ">" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} ";${text}" PARENT_SCOPE)
endfunction()

# The function that each line stands in: the latest definition above it,
# a line at the left margin such as "bool make_first_backup(host::Host& host) {".
function(functions_of lines_variable out)
  set(current "-")
  set(functions "")
  foreach(line IN LISTS ${lines_variable})
    # (A declaration ends in ");", here "),".)
    if(NOT line MATCHES "\\), *$" AND
       line MATCHES "^[A-Za-z][A-Za-z0-9_:<>&* ]* ([a-z_][a-z0-9_]*)\\(")
      set(current ${CMAKE_MATCH_1})
    endif()
    list(APPEND functions "${current}")
  endforeach()
  set(${out} "${functions}" PARENT_SCOPE)
endfunction()

# The file numbers by the names of their files, from the comments of
# patcher/run_files.h: "inline constexpr int kWorkFile = 2;  // kvo_rune.ini".
read_lines("${SOURCE_DIR}/patcher/run_files.h" number_lines)
foreach(line IN LISTS number_lines)
  if(line MATCHES "constexpr int (k[A-Za-z]+) = .*// ([^ ]+)$")
    set(file_of_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()

# An argument as the table names it: a string as written, a file number by
# its file's name, any other as the file that the function's caller names.
function(argument_text argument out)
  string(STRIP "${argument}" argument)
  if(argument MATCHES "^\"(.*)\"$")
    set(text "${CMAKE_MATCH_1}")
  elseif(DEFINED file_of_${argument})
    set(text "${file_of_${argument}}")
  else()
    set(text "the file that the caller names")
  endif()
  set(${out} "\\fI${text}\\fP" PARENT_SCOPE)
endfunction()

file(READ "${SOURCE_DIR}/patcher/patch_run.cc" patch_run)
if(NOT patch_run MATCHES "kListing\\[\\] = {([^}]*)}")
  message(FATAL_ERROR "patcher/patch_run.cc names no listing (kListing)")
endif()
string(REGEX MATCHALL "\"[^\"]+\"" listing "${CMAKE_MATCH_1}")
string(REPLACE "\"" "" listing "${listing}")

# The calls: for each, its offset, what it does and the function it stands
# in; then, for each function, the functions of the listing that call it.
set(rows "")
set(base 0)
set(all_lines "")
set(all_functions "")
foreach(source IN LISTS listing)
  read_lines("${SOURCE_DIR}/${source}" lines)
  functions_of(lines functions)
  list(APPEND all_lines "${lines}")
  list(APPEND all_functions "${functions}")
  list(LENGTH lines count)
  math(EXPR last "${count} - 1")
  foreach(number RANGE 1 ${last})
    list(GET lines ${number} line)
    if(NOT line MATCHES "host\\.(files|commands)\\.([a-z_]+)\\(([^,)]*),?([^,)]*)")
      continue()
    endif()
    set(operation ${CMAKE_MATCH_2})
    if(NOT DEFINED does_${operation})
      message(FATAL_ERROR "cmake/call_offsets.cmake does not say what "
              "${operation} does (${source}, line ${number})")
    endif()
    argument_text("${CMAKE_MATCH_3}" first)
    argument_text("${CMAKE_MATCH_4}" second)
    string(REPLACE "@1@" "${first}" does "${does_${operation}}")
    string(REPLACE "@2@" "${second}" does "${does}")
    math(EXPR offset "${base} + ${number}" OUTPUT_FORMAT HEXADECIMAL)
    list(GET functions ${number} function)
    list(APPEND rows "${offset}|${does}|${function}")
  endforeach()
  math(EXPR base "${base} + 0x400")
endforeach()

# The callers of a function: the functions in which a line calls it, each
# with the strings that its call hands over ("from make_first_backup with
# kvb_rune.bak").
function(callers_of function out)
  set(callers "")
  list(LENGTH all_lines count)
  math(EXPR last "${count} - 1")
  foreach(index RANGE ${last})
    list(GET all_lines ${index} line)
    list(GET all_functions ${index} caller)
    if(NOT line MATCHES "[^a-z_]${function}\\((.*)" OR caller STREQUAL function)
      continue()
    endif()
    string(REGEX MATCHALL "\"[^\"]*\"" strings "${CMAKE_MATCH_1}")
    string(REPLACE "\"" "" strings "${strings}")
    list(JOIN strings " and " strings)
    if(NOT strings STREQUAL "")
      string(APPEND caller " with \\fI${strings}\\fP")
    endif()
    list(APPEND callers "${caller}")
  endforeach()
  list(REMOVE_DUPLICATES callers)
  list(JOIN callers ", " callers)
  set(${out} "${callers}" PARENT_SCOPE)
endfunction()

# The offset as the report shows it: four upper-case hexadecimal digits.
function(report_offset offset out)
  string(SUBSTRING "${offset}" 2 -1 digits)
  string(TOUPPER "${digits}" digits)
  string(LENGTH "${digits}" length)
  while(length LESS 4)
    string(PREPEND digits "0")
    math(EXPR length "${length} + 1")
  endwhile()
  set(${out} ${digits} PARENT_SCOPE)
endfunction()

set(table "")
foreach(row IN LISTS rows)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 offset)
  list(GET fields 1 does)
  list(GET fields 2 function)
  report_offset(${offset} offset)
  callers_of(${function} callers)
  set(where "in ${function}")
  if(NOT callers STREQUAL "")
    string(APPEND where ", from ${callers}")
  endif()
  string(APPEND table ".TP\n.B ${offset}\n${does} (${where})\n")
endforeach()

# The frame's own call, after the listing: the lock of the folder, which
# every run takes before it touches a file.
read_lines("${SOURCE_DIR}/host/run_frame.cc" frame_lines)
set(lock_line 0)
list(LENGTH frame_lines count)
math(EXPR last "${count} - 1")
foreach(number RANGE 1 ${last})
  list(GET frame_lines ${number} line)
  if(line MATCHES "^  .*[ !(]lock_folder\\(\\)")
    set(lock_line ${number})
    break()
  endif()
endforeach()
if(lock_line LESS 1)
  message(FATAL_ERROR "host/run_frame.cc does not call lock_folder()")
endif()
math(EXPR offset "${base} + ${lock_line}" OUTPUT_FORMAT HEXADECIMAL)
report_offset(${offset} offset)
string(APPEND table ".TP\n.B ${offset}\ntake the folder for this run, "
       "before any file (in the frame of the run)\n")

file(READ "${PAGE}" page)
string(FIND "${page}" ".\\\" @CALL_OFFSETS@\n" marker)
if(marker LESS 0)
  message(FATAL_ERROR "${PAGE} has no line .\\\" @CALL_OFFSETS@")
endif()
string(REPLACE ".\\\" @CALL_OFFSETS@\n" "${table}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
