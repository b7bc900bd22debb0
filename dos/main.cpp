// The DOS program: the console is made ready, then the program block runs.
#include "app/program.h"
#include "dos/console.h"

int main() {
    StartConsole();
    RunProgram();
}
