# The README as the packages give it to their users: README.md without its
# last part, on building the programs from the source, whose commands and
# paths no package user has.
#   cmake -DREADME=README.md -DOUTPUT=FILE -P user_readme.cmake
cmake_minimum_required(VERSION 3.20)

set(heading "\n## Building it\n")
file(READ "${README}" text)
string(FIND "${text}" "${heading}" cut)
if(cut LESS 0)
  message(FATAL_ERROR "${README} has no section \"## Building it\"")
endif()
string(SUBSTRING "${text}" 0 ${cut} users_part)
file(WRITE "${OUTPUT}" "${users_part}\n")
