// A small ELF library that the checker's tests load and look up in library folders.
extern "C" int RanvetTestValue() { return 14; }
