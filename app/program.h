// The program block: from the adapter check to the endless animation.
#pragma once

[[noreturn]] void RunProgram();
