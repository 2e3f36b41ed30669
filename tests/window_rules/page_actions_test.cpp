// The pages' actions step by step, over a view that records what the window was asked to do:
// the split and the join run for real, on files in a folder of the test's own.

#include "engine/piece_naming.h"
#include "here_folder.h"
#include "platform/file_functions.h"
#include "texts/texts.h"
#include "ui/page_actions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;
using window_rules::Field;
using window_rules_testing::HereFolder;
using window_rules_testing::writeFile;

const texts::TextColumn& English() {
    return texts::ColumnFor(texts::Language::English);
}

std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const char* nameOf(Field field) {
    switch (field) {
    case Field::SplitSource:
        return "SplitSource";
    case Field::SplitSize:
        return "SplitSize";
    case Field::FirstPiece:
        return "FirstPiece";
    case Field::Output:
        break;
    }
    return "Output";
}

// A window as the actions see it: fields as the test fills them, the answer it gives to a
// question, whether it is closed while the work runs; every step it is asked for, in order.
class RecordingView : public window_rules::PageView {
public:
    std::map<Field, window_rules::FieldName> names;
    std::map<Field, std::string> texts;
    bool answer = true;
    bool closedWhileRunning = false;
    std::vector<std::string> steps;

    window_rules::FieldName NameIn(Field field) override {
        steps.push_back(std::string("name ") + nameOf(field));
        return names[field];
    }
    std::string TextIn(Field field) override { return texts[field]; }
    void ShowMessage(const std::string& message) override { steps.push_back("show " + message); }
    bool AskYesNo(const std::string& question) override {
        steps.push_back("ask " + question);
        return answer;
    }
    // The work on this thread: the runner's own thread is the runner's tests' business.
    bool RunInBackground(const std::string& doing, window_rules::ActionRunner::Work work) override {
        steps.push_back("run " + doing);
        engine::StopRequest stop;
        work(stop, {}, {});
        return !closedWhileRunning;
    }
    void Focus(Field field) override { steps.push_back(std::string("focus ") + nameOf(field)); }
    void Clear(Field field) override { steps.push_back(std::string("clear ") + nameOf(field)); }
};

using Steps = std::vector<std::string>;

std::string shown(const char* message) {
    return std::string("show ") + message;
}

TEST(PageActions, SplitStepsForEachField) {
    HereFolder folder;
    const std::string source = folder / "movie.avi";
    writeFile(source, std::string(3000, 'm'));
    const auto& en = English();
    struct Case {
        window_rules::FieldName source;
        std::string size;
        Steps steps;
    } cases[] = {
        // A name the field cannot give is refused before anything runs.
        {{"", "The name is no name."}, "1", {"name SplitSource", "show The name is no name."}},
        // The engine refuses an empty field; the keyboard goes to it.
        {{"", ""},
         "1",
         {"name SplitSource", "run Splitting ", shown(en.MsgNoSplitFile), "focus SplitSource"}},
        {{source, ""},
         "",
         {"name SplitSource", "run Splitting movie.avi", shown(en.MsgNoSplitSize),
          "focus SplitSize"}},
        // Done: the outcome, and the keyboard stays.
        {{source, ""},
         "1",
         {"name SplitSource", "run Splitting movie.avi", shown(en.MsgSplitDone)}},
    };
    for (const Case& each : cases) {
        RecordingView view;
        view.names[Field::SplitSource] = each.source;
        view.texts[Field::SplitSize] = each.size;
        std::int32_t pieceSize = -1;
        window_rules::SplitPageAction(view, en, pieceSize);
        EXPECT_EQ(view.steps, each.steps) << each.source.bytes << " / " << each.size;
    }
    EXPECT_EQ(contentOf(engine::PiecePath(source, 2)), std::string(3000 - 2 * 1024, 'm'));
}

TEST(PageActions, SplitTellsThePieceSizeAndNothingOnceTheWindowIsClosed) {
    HereFolder folder;
    const std::string source = folder / "movie.avi";
    writeFile(source, std::string(3000, 'm'));
    RecordingView view;
    view.names[Field::SplitSource] = {source, ""};
    view.texts[Field::SplitSize] = "2";
    std::int32_t pieceSize = -1;
    window_rules::SplitPageAction(view, English(), pieceSize);
    EXPECT_EQ(pieceSize, 2048);

    RecordingView closing;
    closing.names[Field::SplitSource] = {source, ""};
    closing.texts[Field::SplitSize] = "1";
    closing.closedWhileRunning = true;
    window_rules::SplitPageAction(closing, English(), pieceSize);
    EXPECT_EQ(closing.steps, (Steps{"name SplitSource", "run Splitting movie.avi"}));
    EXPECT_EQ(pieceSize, 2048);
    // The split ran all the same: the window closes once it has ended.
    EXPECT_EQ(fs::file_size(engine::PiecePath(source, 2)), 3000u - 2 * 1024);
}

TEST(PageActions, SplitLetsTheSizesConversionErrorOut) {
    HereFolder folder;
    const std::string source = folder / "movie.avi";
    writeFile(source, "m");
    RecordingView view;
    view.names[Field::SplitSource] = {source, ""};
    view.texts[Field::SplitSize] = "one";
    std::int32_t pieceSize = -1;
    EXPECT_ANY_THROW(window_rules::SplitPageAction(view, English(), pieceSize));
    EXPECT_EQ(view.steps, (Steps{"name SplitSource", "run Splitting movie.avi"}));
    EXPECT_EQ(pieceSize, -1);
    EXPECT_FALSE(platform::FileExists(engine::PiecePath(source, 0)));
}

// A set of three pieces of `folder/movie.avi`, the source itself gone.
std::string splitSet(const HereFolder& folder) {
    const std::string source = folder / "movie.avi";
    writeFile(source, std::string(2500, 'j'));
    RecordingView view;
    view.names[Field::SplitSource] = {source, ""};
    view.texts[Field::SplitSize] = "1";
    std::int32_t pieceSize = 0;
    window_rules::SplitPageAction(view, English(), pieceSize);
    fs::remove(source);
    return engine::PiecePath(source, 0);
}

TEST(PageActions, JoinAsksBeforeReplacingAndNoStops) {
    HereFolder folder;
    const std::string firstPiece = splitSet(folder);
    const std::string output = folder / "movie.avi";
    const std::string kept = folder / "kept.avi";
    writeFile(kept, "the user's own file");
    const auto& en = English();
    const std::string question = "ask kept.avi already exists. Replace it?";
    struct Case {
        std::string output;
        bool answer;
        Steps steps;
        std::string keptAfter;
    } cases[] = {
        {kept, false, {"name FirstPiece", "name Output", question}, "the user's own file"},
        {kept,
         true,
         {"name FirstPiece", "name Output", question, "run Joining kept.avi", shown(en.MsgJoinDone),
          "clear FirstPiece", "clear Output"},
         std::string(2500, 'j')},
        // No file there: nothing to ask.
        {output,
         false,
         {"name FirstPiece", "name Output", "run Joining movie.avi", shown(en.MsgJoinDone),
          "clear FirstPiece", "clear Output"},
         std::string(2500, 'j')},
    };
    for (const Case& each : cases) {
        RecordingView view;
        view.names[Field::FirstPiece] = {firstPiece, ""};
        view.names[Field::Output] = {each.output, ""};
        view.answer = each.answer;
        window_rules::JoinPageAction(view, en);
        // The success may add what the record showed; the fields follow it.
        ASSERT_EQ(view.steps.size(), each.steps.size()) << each.output << " " << each.answer;
        for (std::size_t i = 0; i < each.steps.size(); ++i)
            EXPECT_EQ(view.steps[i].substr(0, each.steps[i].size()), each.steps[i]);
        EXPECT_EQ(contentOf(kept), each.keptAfter);
    }
}

TEST(PageActions, JoinRefusalsAndFailuresKeepTheFields) {
    HereFolder folder;
    const std::string firstPiece = splitSet(folder);
    const std::string output = folder / "out.avi";
    const auto& en = English();
    struct Case {
        window_rules::FieldName firstPiece, output;
        bool closedWhileRunning;
        Steps steps;
    } cases[] = {
        // The first refusal is shown; the output's field is not read after it.
        {{"", "No first piece."}, {output, ""}, false, {"name FirstPiece", "show No first piece."}},
        {{firstPiece, ""},
         {"", "No output."},
         false,
         {"name FirstPiece", "name Output", "show No output."}},
        // The engine's refusal of an empty field is shown; nothing is emptied.
        {{"", ""},
         {output, ""},
         false,
         {"name FirstPiece", "name Output", "run Joining out.avi", shown(en.MsgNoJoinFile)}},
        // Closed while it ran: the window says nothing.
        {{firstPiece, ""},
         {output, ""},
         true,
         {"name FirstPiece", "name Output", "run Joining out.avi"}},
    };
    for (const Case& each : cases) {
        RecordingView view;
        view.names[Field::FirstPiece] = each.firstPiece;
        view.names[Field::Output] = each.output;
        view.closedWhileRunning = each.closedWhileRunning;
        window_rules::JoinPageAction(view, en);
        EXPECT_EQ(view.steps, each.steps) << each.firstPiece.bytes << " -> " << each.output.bytes;
    }
    EXPECT_EQ(contentOf(output), std::string(2500, 'j'));
}

TEST(PageActions, ReplaceQuestionNamesTheFileInEachLanguage) {
    const std::string output = (fs::path("some") / "folder" / "out.bin").string();
    EXPECT_EQ(window_rules::ReplaceQuestion(English(), output),
              "out.bin already exists. Replace it?");
    EXPECT_EQ(window_rules::ReplaceQuestion(texts::ColumnFor(texts::Language::Chinese), output),
              "out.bin 已存在，要替换吗？");
    // A name that holds a pattern's marker is a name, not a place for another argument.
    EXPECT_EQ(window_rules::ReplaceQuestion(English(), "%1 %2.bin"),
              "%1 %2.bin already exists. Replace it?");
}

} // namespace
