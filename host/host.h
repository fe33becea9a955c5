// The host services of one run, as the main routine uses them.
#pragma once

#include "host/command_runner.h"
#include "host/console.h"
#include "host/run_frame.h"
#include "host/running_programs.h"
#include "host/string_memory.h"
#include "host/text_files.h"
#include "platform/dos.h"

namespace host {

struct Host {
  explicit Host(platform::Dos& dos)
      : console(dos),
        files(dos, strings),
        commands(dos, console),
        frame(dos, files, console, commands),
        programs(dos) {}

  StringMemory strings;
  Console console;
  TextFiles files;
  CommandRunner commands;
  RunFrame frame;
  RunningPrograms programs;
};

}  // namespace host
