/* A tiny DLL that carries nothing but an export and, when linked with one, a version resource. */
__declspec(dllexport) int RanvetTestValue(void) { return 14; }
