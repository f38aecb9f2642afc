// What the compiler's code calls besides the program and the block copies
// and fills of block_functions.cpp: the slot of a pure virtual function,
// which is never reached.
extern "C" {

[[noreturn]] void __cxa_pure_virtual() { __builtin_trap(); }

}
