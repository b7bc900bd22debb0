#include "host/launcher/display.h"

#include <unistd.h>

#include "host/launcher/exit_status.h"
#include "host/terminal/terminal.h"
#include "host/window/window.h"

namespace host {

bool OpenDisplay(const HostOptions& options, DisplayChoice& choice, std::string& error, int& status) {
    choice.kind = DisplayKind::None;
    choice.screen.reset();
    DisplayKind wanted = options.display;
    if (wanted == DisplayKind::None) return true;
    std::string windowProblem;
    if (wanted == DisplayKind::Window || wanted == DisplayKind::Auto) {
        WindowSettings settings = options.window;
        settings.pictureAspect = options.aspect.value_or(Aspect::FourThree);
        choice.screen = OpenWindow(settings, wanted == DisplayKind::Auto, windowProblem);
        if (choice.screen) {
            choice.kind = DisplayKind::Window;
            return true;
        }
        if (wanted == DisplayKind::Window) {
            error = "cannot open a window: " + windowProblem;
            status = kStatusHostFailure;
            return false;
        }
    }
    bool isTerminal = isatty(STDOUT_FILENO) == 1;
    if (wanted == DisplayKind::Terminal && !isTerminal) {
        error = "--display=terminal needs a terminal on standard output";
        status = kStatusHostFailure;
        return false;
    }
    if (isTerminal) {
        std::string terminalProblem;
        TerminalSettings settings;
        settings.colors = options.colors;
        settings.graphics = options.terminalGraphics;
        settings.tearingBus = options.machine.bus == pc::Bus::Xt;
        choice.screen = OpenTerminal(settings, terminalProblem);
        if (choice.screen) {
            choice.kind = DisplayKind::Terminal;
            return true;
        }
        error = "cannot use the terminal: " + terminalProblem;
        status = kStatusHostFailure;
        return false;
    }
    error = "nothing to show the demonstration on: " + windowProblem +
            ", and standard output is not a terminal; to run without a display use --display=none "
            "and save frames with --snapshot=FRAME:FILE.png or the animation with --record=FILE.gif";
    status = kStatusNothingToShowOn;
    return false;
}

}  // namespace host
