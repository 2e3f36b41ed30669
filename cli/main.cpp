// kerbolo-cli: the split and the join for scripts and machines without a display.

#include "cli/command_line.h"
#include "cli/locale_text.h"
#include "cli/progress_meter.h"
#include "engine/join.h"
#include "engine/split.h"
#include "platform/error_text.h"
#include "platform/locale_facts.h"
#include "platform/str_to_float.h"
#include "ui/texts/outcome_messages.h"

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

enum ExitStatus { Success = 0, Refused = 1, WrongUsage = 2 };

int report(bool done, const char* message) {
    std::FILE* stream = done ? stdout : stderr;
    std::fprintf(stream, "%s\n", cli::ToLocaleCharset(message).c_str());
    return done ? Success : Refused;
}

engine::Progress progressFor(const cli::CommandLine& line,
                             std::unique_ptr<cli::ProgressMeter>& meter) {
    if (line.quiet || !::isatty(STDERR_FILENO))
        return {};
    meter = std::make_unique<cli::ProgressMeter>(stderr);
    return [&meter](std::int64_t done, std::int64_t total) { meter->update(done, total); };
}

int run(const cli::CommandLine& line) {
    const texts::TextColumn& column = texts::ColumnFor(line.language);
    std::unique_ptr<cli::ProgressMeter> meter;
    if (line.command == cli::Command::Split) {
        engine::SplitOptions options;
        options.progress = progressFor(line, meter);
        const auto result = engine::SplitFile(line.first, line.second, options);
        meter.reset();
        return report(result.outcome == engine::SplitOutcome::SplitDone,
                      texts::MessageFor(column, result).c_str());
    }
    engine::JoinOptions options;
    options.progress = progressFor(line, meter);
    const auto result = engine::JoinFiles(line.first, line.second, options);
    meter.reset();
    return report(result.outcome == engine::JoinOutcome::JoinDone,
                  texts::MessageFor(column, result).c_str());
}

} // namespace

int main(int argc, char** argv) {
    platform::ReadLocaleFacts();
    const auto parsed = cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok) {
        std::fputs(cli::UsageErrorText(parsed.error).c_str(), stderr);
        return WrongUsage;
    }
    switch (parsed.commandLine.command) {
    case cli::Command::Help:
        std::fputs(cli::UsageText, stdout);
        return Success;
    case cli::Command::Version:
        std::printf("kerbolo-cli %s\n", KERBOLO_VERSION);
        return Success;
    default:
        break;
    }
    try {
        return run(parsed.commandLine);
    } catch (const platform::EConvertError& error) {
        std::fprintf(stderr, "%s\n", platform::ErrorBoxText(error.what()).c_str());
        return Refused;
    }
}
