// kv_inst2: registers the server package StoneSpiralEditions in rune.ini,
// in the current directory. It reads no arguments.
#include "app/kv_inst2.h"

int main() { return app::run_kv_inst2(*platform::make_dos()); }
