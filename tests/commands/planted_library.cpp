// A library the tests put beside their program under a name of its own, to show that a
// DLL command with a bare library name never loads a file from there.
extern "C" int PlantedFunction() { return 42; }
