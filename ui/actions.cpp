/*
 * Wraps the engine's split and join as runner work: each closure keeps its own copies of the
 * names, hands the engine the runner's progress, stage callback and stop request, and writes the
 * engine's report through a reference that must outlive the work.
 */
#include "ui/actions.h"

namespace window_rules {

ActionRunner::Work SplitWork(std::string source, std::string sizeText,
                             engine::SplitReport& report) {
    return [source = std::move(source), sizeText = std::move(sizeText),
            &report](const engine::StopRequest& stop, const engine::Progress& progress,
                     const engine::StageProgress& stage) {
        engine::SplitOptions options;
        options.progress = progress;
        options.stage = stage;
        options.stop = &stop;
        // The report is assigned only when the engine returns; if the engine throws, the report
        // keeps its old value and the runner rethrows the exception on the window's thread.
        report = engine::SplitFile(source, sizeText, options);
    };
}

ActionRunner::Work JoinWork(std::string firstPiece, std::string output,
                            engine::JoinReport& report) {
    return [firstPiece = std::move(firstPiece), output = std::move(output),
            &report](const engine::StopRequest& stop, const engine::Progress& progress,
                     const engine::StageProgress& stage) {
        engine::JoinOptions options;
        options.progress = progress;
        options.stage = stage;
        options.stop = &stop;
        report = engine::JoinFiles(firstPiece, output, options);
    };
}

} // namespace window_rules
