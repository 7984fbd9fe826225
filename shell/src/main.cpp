// Quillmoor's entry point: everything happens in the shell's run, on the main thread.
#include "lib/app_lib.hpp"

int main() { app_lib::run(); }
