// The desktop host of the museum guide.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/map/MapTileLayer.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameRunner.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Scene.h"
#include "engine/ui/InputField.h"
#include "engine/ui/PointerInput.h"
#include "host/guide/AppLaunch.h"
#include "host/guide/ArCameraWiring.h"
#include "host/guide/AudioRecorder.h"
#include "host/guide/DetectCommand.h"
#include "host/guide/DemoServers.h"
#include "host/guide/ExhibitMonitor.h"
#include "host/guide/FileLogSink.h"
#include "host/guide/HostOptions.h"
#include "host/guide/LaunchMonitor.h"
#include "host/guide/QrMonitor.h"
#include "host/guide/MapMonitor.h"
#include "host/guide/ShellMonitor.h"
#include "host/guide/StopSignals.h"
#include "host/guide/ScanCommand.h"
#include "host/guide/ScreenWriter.h"
#include "host/guide/TerminalProgress.h"
#include "host/guide/VisitPlayer.h"

namespace {

// Decides whether the host has to bring up its own demo servers. A role that the scenario lists as
// down still counts, since only an empty map is passed over. Otherwise one server step anywhere in
// the list is enough.
bool NeedsServers(const guidehost::VisitScenario& scenario) {
    if (!scenario.servers.empty()) return true;
    for (const auto& step : scenario.steps)
        if (std::holds_alternative<guidehost::ServerStep>(step.action)) return true;
    return false;
}

// A program the host is to run: it exists and may be run, or the reason it cannot.
std::string CheckProgram(const std::string& file) {
    namespace fs = std::filesystem;
    // With an error code the filesystem calls do not throw. A path that cannot be examined gives
    // false from `exists`, so it is reported as a missing file.
    std::error_code ec;
    if (!fs::exists(file, ec)) return "there is no file " + file;
    if (fs::is_directory(file, ec)) return file + " is a folder, not a program";
    // A folder usually carries the execute permission too, where it means that it may be entered.
    // The folder test therefore has to come before this one.
    if (::access(file.c_str(), X_OK) != 0) return file + " is not executable";
    // An empty text means the program can run; both callers in RunApp test for that.
    return {};
}

// The visit's servers are the museum operator's: the host never starts, stops or faults them. The
// visit's launch state is what the operator is to have set up (its steps check what the app
// finds); a step that would change a server is refused.
void UseOperatorsServers(guidehost::VisitHooks& hooks, const bool& launching) {
    // The flag is captured by reference, so this one hook gives two answers. While RunApp's
    // `launching` is true, a wanted state is logged and accepted; once RunApp clears it, the same
    // call fails with an error. The referenced variable has to outlive the hooks.
    hooks.setServer = [&launching](const std::string& role, bool up, std::string& error) {
        if (launching) {
            eng::Log::Info("[HOST] the visit expects the {} server {}: the museum's own servers (--remote-config) "
                           "are as their operator left them",
                           role, up ? "up" : "down");
            return true;
        }
        error = std::string("with --remote-config the servers are the museum's own and the host cannot ") +
                (up ? "start" : "stop") + " them";
        return false;
    };
    hooks.setFaults = [](const std::string&, const std::vector<guidehost::ServerFault>& faults, std::string& error) {
        // An empty list asks for no faults, which already holds for servers the host does not
        // touch, so it succeeds.
        if (faults.empty()) return true;
        error = "with --remote-config the servers are the museum's own and take no faults from the host";
        return false;
    };
}

// Sets up the host from the options, plays the run and takes everything down again in order. It
// returns 2 when a setup step fails, 1 when the visit did not reach its end or the audio could not
// be finished, and 0 otherwise. The server program and the scenario are checked before any folder
// is made, so a mistake there leaves nothing on disk.
int RunApp(const guidehost::HostOptions& options) {
    namespace fs = std::filesystem;
    // From here on a stop signal ends the run as the app's quitting would.
    guidehost::StopSignals::Install();
    // A program named on the command line is checked even if no visit will need it, so a mistyped
    // path fails at once.
    if (!options.serverBinary.empty()) {
        if (auto why = CheckProgram(options.serverBinary); !why.empty()) {
            std::fprintf(stderr, "guide: --server-bin: %s\n", why.c_str());
            return 2;
        }
    }
    std::optional<guidehost::VisitScenario> scenario;
    if (options.visitFile) {
        std::string error;
        scenario = guidehost::LoadVisitScenario(*options.visitFile, error);
        if (!scenario) {
            std::fprintf(stderr, "guide: the visit cannot be played: %s\n", error.c_str());
            return 2;
        }
    }

    std::error_code ec;
    fs::create_directories(options.dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "guide: cannot create the data folder %s: %s\n", options.dataDir.c_str(),
                     ec.message().c_str());
        return 2;
    }
    fs::create_directories(options.cacheDir, ec);

    // The log shares this pointer as a sink. It is kept here so that the same sink can be removed
    // at the very end.
    std::shared_ptr<guidehost::FileLogSink> file;
    if (options.logFile) {
        file = guidehost::FileLogSink::Open(*options.logFile);
        if (!file) {
            std::fprintf(stderr, "guide: cannot write the log file %s\n", options.logFile->c_str());
            return 2;
        }
    }

    // The monitors, the recorder and the screen writer below are given this engine. It is declared
    // before them, so on an early return they are destroyed first.
    eng::Engine engine;
    // With a log file the terminal gets one line per stage; without, the whole log.
    guidehost::LaunchMonitor monitor(
        engine, {stdout, guidehost::TerminalProgress::ModeFor(stdout, options.quiet), options.logFile.has_value(),
                 options.quiet});
    if (file) eng::Log::AddSink(file);
    guidehost::AppFolders folders{options.dataDir, options.cacheDir, options.platform, options.launchUrl};
    // A launch address in the scenario wins over the one from the options.
    if (scenario && scenario->launchUrl) folders.launchUrl = scenario->launchUrl;
    guidehost::ConfigurePlatform(engine, folders);
    engine.GetPlatform().screenWidth = options.screenWidth;
    engine.GetPlatform().screenHeight = options.screenHeight;

    // Declared ahead of the hooks and the player because the hooks reach the servers through a
    // reference to this pointer. It must stay filled for as long as the visit can call them.
    std::unique_ptr<guidehost::DemoServers> servers;
    guidehost::VisitHooks hooks;
    bool launching = true;  // while the visit applies its launch state
    // The remote configuration takes precedence: even a scenario that names server roles starts no
    // demo servers here, and its hooks only log or refuse.
    if (options.remoteConfigUrl) {
        UseOperatorsServers(hooks, launching);
        guidehost::ConnectRemoteServers(engine, *options.remoteConfigUrl, options.caFile, options.dataDir);
        eng::Log::Info("[HOST] the museum's own servers: the configuration from {}", *options.remoteConfigUrl);
    } else if (scenario && NeedsServers(*scenario)) {
        guidehost::DemoServerSettings settings;
        settings.serverBinary =
            options.serverBinary.empty() ? guidehost::DemoServers::DefaultServerBinary() : options.serverBinary;
        // The check at the top covers only a program given by option. This one also covers the
        // default program, which is used when the option is empty.
        if (auto why = CheckProgram(settings.serverBinary); !why.empty()) {
            std::fprintf(stderr, "guide: the visit's servers cannot run: %s (see --server-bin)\n", why.c_str());
            return 2;
        }
        settings.demoDir = options.demoDir;
        settings.contentDir =
            options.contentDir.empty() ? guidehost::DemoServers::DefaultContentDir() : fs::path(options.contentDir);
        settings.workDir = fs::path(options.dataDir) / "servers";
        settings.apiKeyFile = options.serverKeyFile;
        servers = std::make_unique<guidehost::DemoServers>(settings);
        std::string prepareError;
        if (!servers->Prepare(prepareError)) {
            std::fprintf(stderr, "guide: the visit's servers cannot run: %s\n", prepareError.c_str());
            return 2;
        }
        hooks.setServer = [&servers](const std::string& role, bool up, std::string& error) {
            return servers->SetRole(role, up, error);
        };
        hooks.setFaults = [&servers](const std::string& role, const std::vector<guidehost::ServerFault>& faults,
                                     std::string& error) { return servers->SetFaults(role, faults, error); };
        guidehost::ConnectDemoServers(engine, *servers, options.dataDir);
    }
    // A tap lands on the object's centre through the pointer, in the next input phase.
    hooks.tap = [](eng::SceneObject& target, std::string& error) {
        return eng::PointerInput::Get().Tap(target, &error);
    };
    hooks.press = [](eng::SceneObject& target, bool down, std::string& error) {
        return eng::PointerInput::Get().PressOrRelease(target, down, &error);
    };
    // Typing goes as a keyboard's does: the field is selected, its text replaced, then submitted.
    hooks.type = [](eng::SceneObject& target, const std::string& text, bool submit, std::string& error) {
        auto* field = target.GetComponent<eng::InputField>();
        if (!field) {
            error = "the object has no text field";
            return false;
        }
        field->Select();
        field->SetText("");
        if (!field->Type(text)) {
            error = "the text field takes no typing (it is not interactable)";
            return false;
        }
        if (submit) field->Submit();
        return true;
    };
    // The camera wiring reads the scenario here, while this function still holds it; further down
    // it is moved into the player.
    if (scenario) {
        std::string cameraError;
        if (!guidehost::WireArCamera(engine, *scenario, cameraError)) {
            std::fprintf(stderr, "guide: the visit's AR camera cannot run: %s\n", cameraError.c_str());
            return 2;
        }
    }
    std::unique_ptr<guidehost::CameraFrameWriter> frames;
    if (options.framesDir) {
        // Prepared here so that a bad folder ends the run early. Ownership then passes to the
        // exhibit monitor, which gets a null pointer when no frames were asked for.
        frames = std::make_unique<guidehost::CameraFrameWriter>(*options.framesDir, options.framesEvery);
        std::string framesError;
        if (!frames->Prepare(framesError)) {
            std::fprintf(stderr, "guide: --frames: %s\n", framesError.c_str());
            return 2;
        }
    }
    guidehost::AudioRecorder audio;
    if (options.audioOut) {
        std::string audioError;
        if (!audio.Start(engine, *options.audioOut, audioError)) {
            std::fprintf(stderr, "guide: --audio-out: %s\n", audioError.c_str());
            return 2;
        }
    }
    std::unique_ptr<guidehost::ScreenWriter> screens;
    if (options.screensDir) {
        screens = std::make_unique<guidehost::ScreenWriter>(engine, *options.screensDir);
        std::string screensError;
        if (!screens->Prepare(screensError)) {
            std::fprintf(stderr, "guide: --screens: %s\n", screensError.c_str());
            return 2;
        }
        // The map mode's tiles behind the UI while a map scene with a tile layer is loaded.
        screens->SetMapView([&engine]() -> std::shared_ptr<const eng::Image> {
            // Goes through the loaded scenes and their root objects in order, and the first active
            // layer found supplies the picture. The size is read on each call, so it follows the
            // platform's current screen size. Null means that no active map layer was found.
            for (auto* scene : engine.Scenes().LoadedScenes()) {
                for (size_t i = 0; i < scene->RootCount(); ++i) {
                    auto* layer = scene->Root(i).GetComponentInChildren<MapTileLayer>();
                    if (layer && layer->IsActiveAndEnabled())
                        return layer->Draw(eng::Platform::ScreenWidth(), eng::Platform::ScreenHeight());
                }
            }
            return nullptr;
        });
        // Set only when a screens folder was given; without it the snapshot hook stays unset.
        hooks.snapshot = [&screens](const std::string& name, std::string& error) {
            return screens->Snapshot(name, error);
        };
    }
    guidehost::ExhibitMonitor exhibits(engine, guidehost::AppExhibitProbe(), std::move(frames));
    guidehost::QrMonitor codes(engine);
    guidehost::ShellMonitor shell(engine);
    guidehost::MapMonitor map(engine);
    std::unique_ptr<guidehost::VisitPlayer> visit;
    // The player takes over both the scenario and the hooks. The optional still tests true after
    // the move but its contents are gone, so the code below reads the scenario through
    // `visit->Scenario()`.
    if (scenario) visit = std::make_unique<guidehost::VisitPlayer>(engine, std::move(*scenario), std::move(hooks));

    // After the visit has set the device's answers, so that the monitor sees them.
    monitor.Follow();
    guidehost::LoadStartScene(engine, options.demoDir);
    if (visit) visit->Start();
    // The operator's server hook sees this change at once through its reference. Server states
    // asked for up to here were accepted and logged; a server step played during the run now
    // fails.
    launching = false;

    eng::FrameRunnerOptions runOptions;
    runOptions.stepSeconds = options.stepSeconds;
    // A visit runs in virtual time unless asked otherwise; the app alone runs as a phone would.
    runOptions.realTime = options.realTime || !visit;
    if (options.runForSeconds) runOptions.maxSeconds = *options.runForSeconds;
    eng::FrameRunner runner(engine, runOptions);
    // The condition covers two cases, a finished visit and a received stop signal, and the runner
    // reports both as `Condition`. The code below has to look at the signal to tell them apart.
    auto stop = runner.Run([&] { return (visit && visit->Finished()) || guidehost::StopSignals::Received() != 0; });
    // What the app wrote in the frame it quit in still counts for the visit.
    if (visit) visit->CheckLastFrame();

    exhibits.Summarize();
    codes.Summarize();
    const auto& time = engine.GetTime();
    // `sigabbrev_np` gives the name without its prefix, so "TERM" becomes "by the signal SIGTERM".
    // The text is a named variable because the log call below takes its `c_str()`, which must stay
    // valid until that call is done.
    const int signal = guidehost::StopSignals::Received();
    const std::string signalText = signal ? std::string("by the signal SIG") + sigabbrev_np(signal) : std::string();
    // The order of the tests matters. The app's own quitting is named first, even if a signal also
    // came in. The signal is tested before `Condition`, since an interrupted run would otherwise
    // be logged as a finished visit.
    eng::Log::Info("[HOST] stopped {} after {} frames, {:.6f} s of virtual time",
                   stop == eng::FrameRunnerStop::Quit                   ? "because the app quit"
                   : signal != 0                                        ? signalText.c_str()
                   : stop == eng::FrameRunnerStop::Condition            ? "when the visit finished"
                                                                        : "at the time limit",
                   time.frameCount, time.unscaledTime);
    int status = 0;
    if (visit) {
        // Still running here means that the time limit, the app's quitting or a signal came before
        // the visit was done. `CurrentStep` counts from 1 and may be one past the last step: with
        // 5 steps, 5 describes `steps[4]` and 6 is reported as "its end".
        if (visit->State() == guidehost::VisitState::Running)
            eng::Log::Error("[VISIT] {} did not reach its end: the run stopped at {}", visit->Scenario().name,
                            visit->CurrentStep() <= static_cast<int>(visit->Scenario().steps.size())
                                ? guidehost::DescribeStep(visit->Scenario().steps[visit->CurrentStep() - 1])
                                : std::string("its end"));
        // Every state but `Ended` fails the run, so a visit that was still running is logged above
        // and also counted here. The failure text is added only if there is one.
        if (visit->State() != guidehost::VisitState::Ended) {
            std::fprintf(stderr, "guide: the visit \"%s\" did not reach its end%s%s\n", visit->Scenario().name.c_str(),
                         visit->FailureText().empty() ? "" : ": ", visit->FailureText().c_str());
            status = 1;
        }
    }
    // Called whether or not a recording was started. A failure here turns a good status into 1 and
    // leaves a status that is already set alone.
    if (std::string audioError; !audio.Finish(audioError)) {
        std::fprintf(stderr, "guide: --audio-out: %s\n", audioError.c_str());
        status = status == 0 ? 1 : status;
    }
    if (screens) eng::Log::Info("[HOST] {} screens written to {}", screens->Written(), screens->Folder().string());
    // The order of the teardown matters. The visit goes first, since its hooks refer to the
    // screens and the servers. The screen writer was built on the engine and goes before the
    // shutdown. The log file is detached last, so that lines logged during the shutdown can still
    // reach it.
    visit.reset();
    screens.reset();
    engine.Shutdown();
    servers.reset();
    if (file) eng::Log::RemoveSink(file);
    // Flushes all open output streams, so that buffered text is written before the next call deals
    // with a received stop signal.
    std::fflush(nullptr);
    guidehost::StopSignals::ExitLikeIt();
    return status;
}

}  // namespace

// A subcommand is recognised only as the first argument and gets the arguments after it: `scan a
// b` passes on `a` and `b`. Anything else, such as an option followed by `scan`, goes to the
// option parser.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "scan") return guidehost::RunScanCommand({args.begin() + 1, args.end()});
    if (!args.empty() && args[0] == "detect") return guidehost::RunDetectCommand({args.begin() + 1, args.end()});
    std::string error;
    auto options = guidehost::ParseHostOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "guide: %s\n", error.c_str());
        return 2;
    }
    // Help goes to standard output with status 0, before any signal handler, folder or engine is
    // set up. Option errors go to standard error with status 2.
    if (options->help) {
        std::fputs(guidehost::HostUsage().c_str(), stdout);
        return 0;
    }
    return RunApp(*options);
}
