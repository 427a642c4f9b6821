// On Windows the shell hands a pattern such as *.pcx to the program as it
// was typed: cmd.exe expands no wildcards.  Set to -1, this variable of the
// mingw-w64 start-up code has the C runtime expand them before main, as a
// Linux shell would: each unquoted argument holding * or ? becomes the names
// it matches, and one that matches nothing stays as it is, to be reported
// as a missing input.
extern "C" {
int _dowildcard = -1;
}
