#include "host/launcher/run.h"

#include <unistd.h>

#include <sstream>

#include "host/launcher/display.h"
#include "host/launcher/options.h"
#include "host/launcher/progress.h"
#include "host/launcher/session.h"

namespace host {

namespace {

void (*processEnd)(int status) = _exit;

// The session in progress, for the way out when its display server goes
// away (see RunLauncher).
Session* lostDisplaySession = nullptr;
std::ostream* lostDisplayErr = nullptr;

void OnDisplayLost() {
    Session* session = lostDisplaySession;
    if (!session) return;
    // The run ends from where it stands (the call that found out cannot
    // return), as a closed window ends it, but with status 1.
    session->AbandonScreen();
    *lostDisplayErr << "palwave: the connection to the display server was lost\n";
    int status = session->Finish(kStatusHostFailure);
    lostDisplayErr->flush();
    processEnd(status);
}

}  // namespace

void SetProcessEnd(void (*end)(int status)) { processEnd = end ? end : _exit; }

int RunLauncher(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                std::unique_ptr<pc::Machine>* keep) {
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(args, options, error)) {
        err << "palwave: " << Printable(error) << "\n";
        return kStatusBadOption;
    }
    if (options.help) {
        out << HelpText();
        return 0;
    }
    if (options.version) {
        out << VersionText();
        return 0;
    }
    HeldPipes pipes;
    if (int status = CheckOutputs(options, error)) {
        err << "palwave: " << Printable(error) << "\n";
        return status;
    }

    // The display first, so that the real clock starts once it is up.
    DisplayChoice display;
    int displayStatus = 0;
    if (!OpenDisplay(options, display, error, displayStatus)) {
        err << "palwave: " << Printable(error) << "\n";
        return displayStatus;
    }

    SessionSettings settings;
    settings.out = WritesStandardOutput(options) ? &err : &out;
    settings.err = &err;
    // A progress line would write over the terminal display.
    settings.progress = ProgressLine::Wanted(err) && display.kind != DisplayKind::Terminal;
    settings.keepTrace = keep != nullptr;
    Session session(options, settings);
    if (!session.Open(error)) {
        err << "palwave: " << Printable(error) << "\n";
        return kStatusHostFailure;
    }
    // The colour table is hidden at the start unless --color-table asks.
    session.Attach(std::move(display.screen),
                   options.colorTable ? Session::Watching::ColourTable : Session::Watching::Plain);

    lostDisplaySession = &session;
    lostDisplayErr = &err;
    SetDisplayLostHandler(OnDisplayLost);
    int status = session.StatusOf(session.Run());
    SetDisplayLostHandler(nullptr);
    lostDisplaySession = nullptr;
    status = session.Finish(status);
    if (keep) *keep = session.TakeMachine();
    return status;
}

InProcessRun RunInProcess(const std::vector<std::string>& args) {
    InProcessRun run;
    std::ostringstream out, err;
    // In-process runs never show anything, unless a --display is given.
    std::vector<std::string> all = {"--display=none"};
    all.insert(all.end(), args.begin(), args.end());
    run.status = RunLauncher(all, out, err, &run.machine);
    run.out = out.str();
    run.err = err.str();
    return run;
}

}  // namespace host
