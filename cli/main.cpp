// kerbolo-cli: the split and the join for scripts and machines without a display.

#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/locale_text.h"
#include "cli/outcome_text.h"
#include "cli/progress_meter.h"
#include "cli/stop_signals.h"
#include "engine/join.h"
#include "engine/par2_repair.h"
#include "engine/recorded_recovery.h"
#include "engine/split.h"
#include "platform/error_text.h"
#include "platform/file_functions.h"
#include "platform/locale_facts.h"
#include "platform/recovery_math.h"
#include "platform/str_to_float.h"
#include "texts/outcome_messages.h"

#include <cstdio>
#include <memory>
#include <optional>

namespace {

enum ExitStatus { Success = 0, Refused = 1, WrongUsage = 2 };

bool print(std::FILE* stream, const std::string& text) {
    return cli::WriteText(stream, text);
}

// Prints the outcome's message, already in the locale's character set, alone on one line. A
// message that cannot be written fails too.
int reportInLocale(bool done, const std::string& message, bool dataOnStandardOutput = false) {
    const bool written = print(done && !dataOnStandardOutput ? stdout : stderr, message + "\n");
    return done && written ? Success : Refused;
}

// The same for a UTF-8 message that names no file.
int report(bool done, const std::string& message, bool dataOnStandardOutput = false) {
    return reportInLocale(done, cli::ToLocaleCharset(message), dataOnStandardOutput);
}

engine::Progress progressFor(const cli::CommandLine& line, const texts::TextColumn& column,
                             std::unique_ptr<cli::ProgressMeter>& meter) {
    if (line.quiet || !cli::ErrorIsTerminal())
        return {};
    meter = std::make_unique<cli::ProgressMeter>(stderr, column);
    return [&meter](std::int64_t done, std::int64_t total) { meter->update(done, total); };
}

// Says once, on standard error, that the action waits for another of the user's in the folder
// (a placement there, which may take a while): without it the wait looks like a hang.
engine::StageProgress waitingToldFor(const cli::CommandLine& line,
                                     const texts::TextColumn& column) {
    if (line.quiet)
        return {};
    return [&column, told = false](engine::Stage stage, std::int64_t, std::int64_t) mutable {
        if (stage != engine::Stage::WaitingForOther || told)
            return;
        told = true;
        print(stderr, cli::ToLocaleCharset(column.ProgressWaiting) + "\n");
    };
}

// True when the join's output is where standard output goes (`join x.3h0 /dev/stdout`): the
// message must not be appended to the data.
bool isStandardOutput(const std::string& path) {
    const auto output = platform::FactsOf(path);
    const auto standardOutput = platform::FactsOf(cli::StandardOutputHandle());
    return output && standardOutput && output->identity == standardOutput->identity;
}

// The name of the set `piece` belongs to, as the user sees it.
std::string setNameOf(const std::string& piece) {
    const std::string name = platform::NameOf(piece);
    const auto mark = name.rfind(".3h");
    return mark == std::string::npos ? name : name.substr(0, mark);
}

// A repair's outcome in the user's language; `named` is the piece named.
std::string repairMessage(const texts::TextColumn& column, const engine::RepairReport& report,
                          const std::string& named) {
    using engine::RepairOutcome;
    const std::string name = platform::NameOf(named);
    switch (report.outcome) {
    case RepairOutcome::RepairDone:
        return cli::LocaleMessage({column.MsgRepairDone, {{std::to_string(report.brokenFiles)}}});
    case RepairOutcome::NothingToRepair:
        return cli::LocaleMessageNaming(column.MsgNothingToRepair, name);
    case RepairOutcome::NoRecoveryFiles:
        return cli::LocaleMessageNaming(column.MsgNoRecoveryFiles, name);
    case RepairOutcome::NotEnough:
        return cli::LocaleMessage({column.MsgRecoveryNotEnough,
                                   {{std::to_string(report.brokenFiles)},
                                    {std::to_string(std::max<std::int64_t>(
                                        1, report.missingSlices - report.usableRecovery))}}});
    case RepairOutcome::RepairReadError:
        return cli::LocaleMessageNaming(column.MsgRepairReadError, name);
    case RepairOutcome::RepairWriteError:
        return cli::LocaleMessageNaming(column.MsgRepairWriteError, name);
    case RepairOutcome::RepairCancelled:
        return cli::ToLocaleCharset(column.MsgCancelled);
    case RepairOutcome::ForeignFile:
        return cli::LocaleMessage(
            {column.MsgRepairForeignFile, {{report.foreignFile, true}, {name, true}}});
    }
    return {};
}

int run(const cli::CommandLine& line, const engine::StopRequest& stop) {
    const texts::TextColumn& column = texts::ColumnFor(line.language);
    std::unique_ptr<cli::ProgressMeter> meter;
    if (line.command == cli::Command::Split) {
        engine::SplitOptions options;
        options.progress = progressFor(line, column, meter);
        options.stop = &stop;
        options.stage = waitingToldFor(line, column);
        options.writeRecord = !line.noRecord;
        options.recoveryPieces = line.recoveryPieces;
        options.recoveryPercent = line.recoveryPercent;
        options.into = line.into.value_or("");
        const auto result =
            line.bytes || line.pieces
                ? engine::SplitFile(
                      line.first,
                      engine::PieceSize{line.bytes.value_or(0), line.pieces.value_or(0)}, options)
                : engine::SplitFile(line.first, line.second, options);
        meter.reset();
        if (result.outcome == engine::SplitOutcome::SplitCancelled) {
            reportInLocale(false, cli::LocaleMessageFor(column, result));
            return cli::StopStatus();
        }
        return reportInLocale(result.outcome == engine::SplitOutcome::SplitDone,
                              cli::LocaleMessageFor(column, result));
    }
    engine::JoinOptions options;
    options.stop = &stop;
    options.stage = waitingToldFor(line, column);
    if (line.command == cli::Command::Repair) {
        if (!platform::RecoveryMathAvailable())
            return report(false, column.MsgRecoveryUnavailable);
        // A split that a kill left in the middle of placing the set is finished first, so the
        // repair writes into the set that stands, not into a mixture.
        if (const auto unsettled = engine::SettlePlacementOf(line.first, options)) {
            if (unsettled->outcome == engine::JoinOutcome::JoinCancelled) {
                reportInLocale(false, cli::LocaleMessageFor(column, *unsettled));
                return cli::StopStatus();
            }
            return reportInLocale(false, cli::LocaleMessageFor(column, *unsettled));
        }
        const auto repaired = engine::RepairSet(line.first, &stop);
        if (repaired.outcome == engine::RepairOutcome::RepairCancelled) {
            reportInLocale(false, repairMessage(column, repaired, line.first));
            return cli::StopStatus();
        }
        const bool done = repaired.outcome == engine::RepairOutcome::RepairDone ||
                          repaired.outcome == engine::RepairOutcome::NothingToRepair;
        if (!done)
            return reportInLocale(false, repairMessage(column, repaired, line.first));
        // Then the whole set, as verify checks it.
        const auto result = engine::VerifySet(line.first, options);
        if (result.outcome != engine::JoinOutcome::JoinDone)
            return reportInLocale(false, cli::LocaleMessageFor(column, result));
        return reportInLocale(true, repairMessage(column, repaired, line.first));
    }
    if (line.command == cli::Command::Verify) {
        const auto result = engine::VerifySet(line.first, options);
        if (result.outcome == engine::JoinOutcome::JoinCancelled) {
            reportInLocale(false, cli::LocaleMessageFor(column, result));
            return cli::StopStatus();
        }
        // Recovery files that do not match the record are damaged, whatever the pieces are.
        const auto damagedRecovery =
            result.checkedAgainstRecord || result.outcome != engine::JoinOutcome::JoinDone
                ? engine::RecoveryFilesNotAsRecorded(result.firstPiece.empty() ? line.first
                                                                               : result.firstPiece,
                                                     options.rules, &stop)
                : std::vector<std::string>();
        // Without a record only the sizes were checked: PAR2 files beside the set can tell more.
        std::optional<engine::RepairReport> check;
        if (result.outcome != engine::JoinOutcome::JoinDone || !result.checkedAgainstRecord)
            check = engine::RepairSet(line.first, &stop, true);
        if (engine::StopRequested(&stop)) {
            reportInLocale(false, cli::ToLocaleCharset(column.MsgCancelled));
            return cli::StopStatus();
        }
        const bool canRebuild = check && check->outcome == engine::RepairOutcome::RepairDone;
        const bool cannotRebuild = check && check->outcome == engine::RepairOutcome::NotEnough;
        if (result.outcome == engine::JoinOutcome::JoinDone && !canRebuild && !cannotRebuild &&
            damagedRecovery.empty())
            return reportInLocale(true, cli::LocaleMessageNaming(
                                            result.checkedAgainstRecord ? column.MsgSetMatchesRecord
                                                                        : column.MsgNoRecord,
                                            platform::NameOf(result.firstPiece)));
        // Said as it is; then whether the recovery files beside the set can rebuild it.
        if (result.outcome != engine::JoinOutcome::JoinDone)
            reportInLocale(false, cli::LocaleMessageFor(column, result));
        for (const std::string& name : damagedRecovery)
            reportInLocale(false, cli::LocaleMessageNaming(column.MsgRecoveryFileDamaged, name));
        if (canRebuild)
            reportInLocale(false, cli::LocaleMessage({column.MsgRecoveryCanRebuild,
                                                      {{std::to_string(check->brokenFiles)},
                                                       {setNameOf(line.first), true},
                                                       {platform::NameOf(line.first), true}}}));
        else if (cannotRebuild)
            reportInLocale(false, repairMessage(column, *check, line.first));
        return Refused;
    }
    options.progress = progressFor(line, column, meter);
    options.force = line.force;
    const bool toStandardOutput = isStandardOutput(line.second);
    const auto result = engine::JoinFiles(line.first, line.second, options);
    meter.reset();
    if (result.outcome == engine::JoinOutcome::JoinCancelled) {
        reportInLocale(false, cli::LocaleMessageFor(column, result));
        return cli::StopStatus();
    }
    // Forced past a record or a shape that did not hold: each is named, the output is kept.
    if (!result.forcedPast.empty()) {
        for (const engine::JoinProblem& problem : result.forcedPast) {
            engine::JoinReport one = result;
            one.outcome = problem.outcome;
            one.piece = problem.piece;
            one.recordCount = problem.recordCount;
            reportInLocale(false, cli::LocaleMessageFor(column, one));
        }
        reportInLocale(false, cli::LocaleMessageNaming(column.MsgForcedWritten,
                                                       platform::NameOf(line.second)));
        return Refused;
    }
    return reportInLocale(result.outcome == engine::JoinOutcome::JoinDone,
                          cli::LocaleMessageFor(column, result), toStandardOutput);
}

} // namespace

int main(int argc, char** argv) {
    cli::PrepareStandardStreams();
    platform::ReadLocaleFacts();
    std::string notHeld;
    auto parsed = cli::ParseCommandLine(cli::CommandLineArguments(argc, argv, notHeld));
    if (!parsed.ok) {
        print(stderr, cli::UsageErrorText(parsed.error));
        return WrongUsage;
    }
    // The paths: the source or first piece, and a join's output (a split's second is its size).
    parsed.commandLine.first = cli::NativePath(parsed.commandLine.first);
    if (parsed.commandLine.command == cli::Command::Join)
        parsed.commandLine.second = cli::NativePath(parsed.commandLine.second);
    if (parsed.commandLine.into)
        parsed.commandLine.into = cli::NativePath(*parsed.commandLine.into);
    if (!notHeld.empty()) {
        const texts::TextColumn& column = texts::ColumnFor(parsed.commandLine.language);
        print(stderr, cli::LocaleMessage(texts::RefusalOfName(
                          column, texts::NameRefusal::NotInCodeSet, notHeld, cli::NamesCodeSet())) +
                          "\n");
        return Refused;
    }
    switch (parsed.commandLine.command) {
    case cli::Command::Help:
        return print(stdout, cli::UsageText) ? Success : Refused;
    case cli::Command::Version:
        return report(true, std::string("kerbolo-cli ") + KERBOLO_VERSION);
    default:
        break;
    }
    const engine::StopRequest& stop = cli::StopOnSignals();
    try {
        return run(parsed.commandLine, stop);
    } catch (const platform::EConvertError& error) {
        print(stderr, platform::ErrorBoxText(error.what()) + "\n");
        return Refused;
    }
}
