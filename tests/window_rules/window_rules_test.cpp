// The window's rules, with no toolkit: run on Linux and, cross-built, under Wine.

#include "engine/piece_naming.h"
#include "engine/split.h"
#include "here_folder.h"
#include "platform/file_functions.h"
#include "texts/quantities.h"
#include "texts/texts.h"
#include "ui/action_runner.h"
#include "ui/help_documents.h"
#include "ui/language_facts.h"
#include "ui/page_rules.h"
#include "ui/progress_state.h"
#include "ui/progress_text.h"
#include "ui/window_command_line.h"
#include "ui/window_title.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using engine::PathRules;
using window_rules::Field;
using window_rules_testing::HereFolder;
using window_rules_testing::writeFile;

// FocusAfterSplit names a field only for the two refusals tied to one: a missing source goes to
// the source's field, a missing size to the size's field. Every other outcome leaves the focus
// where it is. EmptiesFieldsAfterJoin is true for a finished join alone, so any refusal or failure
// keeps the fields for another try.
TEST(PageRules, AfterEachOutcome) {
    using engine::JoinOutcome;
    using engine::SplitOutcome;
    EXPECT_EQ(window_rules::FocusAfterSplit(SplitOutcome::NoSplitFile), Field::SplitSource);
    EXPECT_EQ(window_rules::FocusAfterSplit(SplitOutcome::NoSplitSize), Field::SplitSize);
    for (const SplitOutcome other :
         {SplitOutcome::SplitDone, SplitOutcome::PieceTooLarge, SplitOutcome::SplitOpenError,
          SplitOutcome::SplitCancelled, SplitOutcome::EarlierSetAside})
        EXPECT_EQ(window_rules::FocusAfterSplit(other), std::nullopt);
    EXPECT_TRUE(window_rules::EmptiesFieldsAfterJoin(JoinOutcome::JoinDone));
    for (const JoinOutcome other :
         {JoinOutcome::NoJoinFile, JoinOutcome::JoinFileMissing, JoinOutcome::PieceMismatch,
          JoinOutcome::JoinCancelled, JoinOutcome::OutputPartlyOverwritten})
        EXPECT_FALSE(window_rules::EmptiesFieldsAfterJoin(other));
}

TEST(PageRules, PickerArithmeticUnderBothPathRules) {
    const struct {
        const char* rules;
        std::string firstPiece, folder, proposed, inFolder;
    } cases[] = {
        {"windows", "D:\\video\\movie.avi.3h0", "C:\\out", "D:\\video\\movie.avi",
         "C:\\out\\movie.avi"},
        // A drive's root comes from the chooser with its backslash: two of them.
        {"windows", "D:\\video\\movie.avi.3h0", "E:\\", "D:\\video\\movie.avi", "E:\\\\movie.avi"},
        {"windows", "C:\\my.dir\\README.3h0", "E:\\a.b", "C:\\my.dir\\README", "E:\\a.b\\README"},
        // The forward slash is no separator there: the name is what follows the drive's colon.
        {"windows", "C:/my.dir/README.3h0", "C:\\out", "C:/my.dir/README",
         "C:\\out\\/my.dir/README"},
        {"posix", "/video/movie.avi.3h0", "/out", "/video/movie.avi", "/out/movie.avi"},
        {"posix", "/video/movie.avi.3h0", "/", "/video/movie.avi", "//movie.avi"},
        {"posix", "a.tar.gz.3h0", "/srv/x", "a.tar.gz", "/srv/x/a.tar.gz"},
        {"posix", "file..3h0", "/o", "file.", "/o/file."},
        {"posix", "", "/out", "", "/out/"}, // no first piece yet: the folder alone
    };
    // Each case runs under the rules it names, whatever the host, so both path styles are checked
    // on either system.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstPiece + " into " + c.folder);
        const PathRules rules =
            std::string(c.rules) == "windows" ? PathRules::windows() : PathRules::posix();
        EXPECT_EQ(window_rules::ProposedOutput(c.firstPiece, rules), c.proposed);
        EXPECT_EQ(window_rules::OutputInFolder(c.folder, c.firstPiece, rules), c.inFolder);
    }
    // FolderOfPath keeps everything up to and including the last separator.
    EXPECT_EQ(window_rules::FolderOfPath("C:\\out\\movie.avi", PathRules::windows()), "C:\\out\\");
    EXPECT_EQ(window_rules::FolderOfPath("/out/movie.avi", PathRules::posix()), "/out/");
}

// FolderToOpenAt gives the folder of an existing regular file, taking a relative name from the
// current folder that HereFolder set. A missing name, a folder or an empty field gives an empty
// string.
TEST(PageRules, DialogsOpenWhereTheFieldsNameIsFromTheCurrentFolder) {
    HereFolder here;
    writeFile(here / "video/movie.avi", "x");
    fs::create_directories(here.path() / "folder");
    const std::string video = here / "video";
    EXPECT_EQ(window_rules::FolderToOpenAt(
                  "video" + std::string(1, platform::NativeFolderSeparator()) + "movie.avi"),
              video);
    EXPECT_EQ(window_rules::FolderToOpenAt(here / "video/nothing.avi"), ""); // no file there
    EXPECT_EQ(window_rules::FolderToOpenAt(here / "folder"), "");            // a folder is no file
    EXPECT_EQ(window_rules::FolderToOpenAt(""), "");
    // The chooser opens at the output's folder, whether or not the output exists yet.
    EXPECT_EQ(window_rules::OutputFolderToOpenAt(here / "video/new.avi"), video);
    // A bare name lies in the current folder, which is the test's own.
    EXPECT_EQ(window_rules::OutputFolderToOpenAt("new.avi"), here.path().string());
    EXPECT_EQ(window_rules::OutputFolderToOpenAt(""), "");
}

// AsksBeforeReplacing is true only where the join would go on to write over something that exists:
// the first piece must exist, and the output must not be a file of the set.
TEST(PageRules, TheQuestionIsAskedOnlyWhereTheJoinWouldReplace) {
    HereFolder here;
    const std::string source = here / "movie.avi";
    writeFile(source, std::string(5000, 'm'));
    // 5,000 bytes in pieces of 2 × 1,024 = 2,048 bytes make movie.avi.3h0 to 3h2, the last holding
    // 904 bytes; the source itself stays.
    ASSERT_EQ(engine::SplitFile(source, "2").outcome, engine::SplitOutcome::SplitDone);
    writeFile(here / "other.avi", "older");
    fs::create_directories(here.path() / "folder");
    // Numbered volumes from another tool: .001 and .002 form a set of their own.
    writeFile(here / "image.iso.001", "volume 1");
    writeFile(here / "image.iso.002", "volume 2");
    const std::string first = engine::PiecePath(source, 0);
    const struct {
        std::string firstPiece, output;
        bool asked;
    } cases[] = {
        {first, source, true}, // an existing file: asked
        {first, here / "other.avi", true},
        {first, here / "new.avi", false},             // nothing to replace
        {first, engine::PiecePath(source, 2), false}, // a piece: the join refuses it
        {first, source + ".3h.xxh128", false},        // the record too
        {first, here / "folder", false},              // no file
        {here / "none.3h0", source, false},           // no first piece: refused first
        {"", source, false},
        // Another tool's volumes: one of them is a file of the set, refused by the join itself.
        {here / "image.iso.001", here / "image.iso.002", false},
        {here / "image.iso.002", here / "image.iso.001", false},
        {here / "image.iso.001", source, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstPiece + " -> " + c.output);
        EXPECT_EQ(window_rules::AsksBeforeReplacing(c.firstPiece, c.output), c.asked);
    }
#ifndef _WIN32
    // A pipe or a device is written over too: asked about as a file is.
    ASSERT_EQ(::mkfifo((here / "pipe").c_str(), 0600), 0);
    // A pipe or a device exists without being a regular file, and it is asked about all the same.
    EXPECT_TRUE(window_rules::AsksBeforeReplacing(first, here / "pipe"));
    EXPECT_TRUE(window_rules::AsksBeforeReplacing(first, "/dev/null"));
#endif
}

// IsSetFileName tells whether a name belongs to a set, and JoinStartFor turns any file of a set
// into the set's first piece. A piece with no first piece beside it stays as it came.
TEST(PageRules, AFileOfASetArrivesAtTheJoinPageAsItsFirstPiece) {
    HereFolder here;
    const std::string source = here / "Movie.avi";
    writeFile(source, std::string(5000, 'm'));
    // 5,000 bytes in 1,024-byte pieces make Movie.avi.3h0 to 3h4, the fifth holding 5,000 − 4 ×
    // 1,024 = 904 bytes.
    ASSERT_EQ(engine::SplitFile(source, "1").outcome, engine::SplitOutcome::SplitDone);
    writeFile(here / "image.iso.001", "v1");
    writeFile(here / "image.iso.002", "v2");
    writeFile(here / "lonely.3h4", "a piece whose set has no first piece");
    // GNU split's names, and a lone name of their shape that is a file of no set.
    for (const char* volume : {"p.tar.aa", "p.tar.ab", "p.tar.ac"})
        writeFile(here / volume, "v");
    // On its own, a name of that shape belongs to no set and stays a file to split.
    writeFile(here / "notes.ab", "a plain file");
#ifdef _WIN32
    // Whether the file system ignores letter case decides the expectations of the .3H2 row.
    const bool caseIgnored = true;
#else
    const bool caseIgnored = false;
#endif
    const struct {
        std::string arrived;
        bool ofASet;
        std::string joinStart; // what the join page takes
    } cases[] = {
        {here / "Movie.avi.3h0", true, here / "Movie.avi.3h0"},
        {here / "Movie.avi.3h3", true, here / "Movie.avi.3h0"},
        {here / "Movie.avi.3h4", true, here / "Movie.avi.3h0"}, // the last piece
        {here / "image.iso.002", true, here / "image.iso.001"},
        {here / "lonely.3h4", true, here / "lonely.3h4"}, // says then what is missing
        {here / "p.tar.ac", true, here / "p.tar.aa"},
        {here / "p.tar.aa", true, here / "p.tar.aa"},
        {here / "notes.ab", false, here / "notes.ab"},
        {here / "Movie.avi", false, here / "Movie.avi"},
        {here / "notes.3hx", false, here / "notes.3hx"},
        // In the letter case the file system ignores (Windows), or as another name (Linux).
        {here / "Movie.avi.3H2", caseIgnored,
         caseIgnored ? here / "Movie.avi.3h0" : here / "Movie.avi.3H2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arrived);
        EXPECT_EQ(window_rules::IsSetFileName(c.arrived), c.ofASet);
        // The first piece found may keep the case the user typed, so this row is compared as the
        // system compares names, not byte by byte.
        if (caseIgnored && c.arrived.find(".3H2") != std::string::npos) {
            // The first piece is named as the user spelled the set: compared as the system does.
            EXPECT_TRUE(platform::SameName(window_rules::JoinStartFor(c.arrived), c.joinStart));
            continue;
        }
        EXPECT_EQ(window_rules::JoinStartFor(c.arrived), c.joinStart);
    }
    // Where each arrives, whichever page is open: a plain file is one to split, never one to
    // copy by a join.
    using window_rules::Page;
    fs::create_directories(here.path() / "folder");
    // ArrivalOf picks the page for a dropped or given name and fills that page's fields. A file of
    // a set goes to the join with its first piece and the name the join would rebuild; a plain
    // file goes to the split with no output; a folder or an empty name goes to no page.
    const struct {
        std::string arrived;
        std::optional<Page> page;
        std::string file, output;
    } arrivals[] = {
        {here / "Movie.avi.3h3", Page::Join, here / "Movie.avi.3h0", source},
        {here / "image.iso.002", Page::Join, here / "image.iso.001", here / "image.iso"},
        {here / "p.tar.ab", Page::Join, here / "p.tar.aa", here / "p.tar"},
        {source, Page::Split, source, ""},
        {here / "notes.ab", Page::Split, here / "notes.ab", ""},
        {here / "folder", std::nullopt, "", ""},
        {"", std::nullopt, "", ""},
    };
    for (const auto& a : arrivals) {
        SCOPED_TRACE(a.arrived);
        const auto arrival = window_rules::ArrivalOf(a.arrived);
        EXPECT_EQ(arrival.page, a.page);
        EXPECT_EQ(arrival.file, a.file);
        EXPECT_EQ(arrival.output, a.output);
    }
    // AbsoluteFromHere puts the current folder before a relative name, leaves an absolute name as
    // it is, and keeps an empty name empty.
    EXPECT_EQ(window_rules::AbsoluteFromHere("Movie.avi"), source);
    EXPECT_EQ(window_rules::AbsoluteFromHere(source), source);
    EXPECT_EQ(window_rules::AbsoluteFromHere(""), "");
    // Any piece, not only the first, proposes the name of the whole.
    EXPECT_EQ(window_rules::ProposedOutput(here / "Movie.avi.3h3"), source);
    EXPECT_EQ(window_rules::ProposedOutput(here / "image.iso.002"), here / "image.iso");
}

// The name's own bytes, whatever they are in the system's character set: a drop or the command
// line names a file the window then finds.
TEST(PageRules, ANameBeyondAsciiIsMadeAbsoluteByItsOwnBytes) {
    HereFolder here;
    // été.avi in UTF-8: the locale's code set here, and on Windows the names' own (whatever
    // the ANSI code page).
    const std::string name = "\xC3\xA9t\xC3\xA9.avi";
    // Joined by hand: std::filesystem takes narrow names for UTF-8 under MinGW.
    const std::string folder = here.path().string();
    // The expected name is the folder, the native separator and the name's bytes, unchanged.
    EXPECT_EQ(window_rules::AbsoluteFromHere(name),
              folder + std::string(1, platform::NativeFolderSeparator()) + name);
    EXPECT_EQ(window_rules::OutputFolderToOpenAt(name), folder);
}

// ProgressState turns reports into lines for the window. Report's second argument is the elapsed
// time in milliseconds, and an empty result means the lines already shown stay. AskToCancel gives
// new lines once, and only while cancelling is enabled.
TEST(ProgressState, CancelIsAskedOnceAndNeverWhereNothingCanStop) {
    using window_rules::ActionProgress;
    const texts::TextColumn& en = texts::English();
    // 100 of 1,000 bytes gives a permille of 100.
    const ActionProgress bytes{true, engine::Stage::CheckingPieces, 100, 1000};
    const ActionProgress placing{false, engine::Stage::PlacingPieces, 1, 3};
    const ActionProgress removing{false, engine::Stage::RemovingWritten, 1, 3};
    {
        // Waiting for another action of the user's can be cancelled, and the cancel is shown.
        window_rules::ProgressState state(en, "Splitting movie.avi");
        // A wait with no counts can still be cancelled.
        const auto waiting = state.Report({false, engine::Stage::WaitingForOther, 0, 0}, 1000);
        ASSERT_TRUE(waiting);
        EXPECT_TRUE(waiting->cancelEnabled);
        const auto asked = state.AskToCancel();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->amount, en.ProgressCancelling);
    }
    {
        window_rules::ProgressState state(en, "Splitting movie.avi");
        const auto working = state.Report(bytes, 1000);
        ASSERT_TRUE(working);
        EXPECT_TRUE(working->cancelEnabled);
        EXPECT_EQ(working->permille, 100);
        const auto asked = state.AskToCancel();
        ASSERT_TRUE(asked);
        EXPECT_EQ(asked->amount, en.ProgressCancelling);
        EXPECT_EQ(asked->rate, "");
        // The result carries no permille, so the bar keeps its last value.
        EXPECT_FALSE(asked->permille) << "the bar stays where it was";
        EXPECT_FALSE(asked->cancelEnabled);
        EXPECT_FALSE(state.AskToCancel()) << "asked once";
        // While cancelling, byte reports change nothing. Only a report of the clean-up stage
        // replaces "Cancelling...", and from then on CleaningUp is true.
        EXPECT_FALSE(state.Report(bytes, 1200)) << "\"Cancelling...\" stays";
        EXPECT_FALSE(state.CleaningUp());
        const auto cleaning = state.Report(removing, 1300);
        ASSERT_TRUE(cleaning) << "the clean-up's count replaces it";
        EXPECT_EQ(cleaning->amount,
                  window_rules::StageLine(en, engine::Stage::RemovingWritten, 1, 3));
        EXPECT_FALSE(cleaning->cancelEnabled);
        EXPECT_TRUE(state.CleaningUp());
    }
    // Placing the pieces and removing what was written cannot be stopped: the button is disabled
    // from the first report, and a cancel request gives nothing.
    for (const ActionProgress& unstoppable : {placing, removing}) {
        window_rules::ProgressState state(en, "Splitting movie.avi");
        const auto shown = state.Report(unstoppable, 100);
        ASSERT_TRUE(shown);
        EXPECT_FALSE(shown->cancelEnabled);
        EXPECT_FALSE(state.AskToCancel());
    }
}

// FactsOf gives each language's record. The columns are compared by address, so each record refers
// to the shared column itself, not to a copy.
TEST(LanguageFacts, EachLanguageBringsItsColumnHelpAndTranslation) {
    const auto& english = window_rules::FactsOf(texts::Language::English);
    const auto& chinese = window_rules::FactsOf(texts::Language::Chinese);
    EXPECT_EQ(&english.column, &texts::English());
    EXPECT_EQ(&chinese.column, &texts::Chinese());
    EXPECT_STREQ(english.helpDocument, "ReadmeEN.htm");
    EXPECT_STREQ(chinese.helpDocument, "ReadmeCN.htm");
    EXPECT_STREQ(english.toolkitTranslation, "");
    EXPECT_STREQ(chinese.toolkitTranslation, "zh_CN");
    EXPECT_STREQ(english.column.LangCode, "EN");
    EXPECT_STREQ(chinese.column.LangCode, "CN");
}

// TitleFromExecutable takes the part after the last slash or backslash, on any host, and cuts it
// at the first dot. It then lowers every letter after the first and keeps the first letter as it
// was. So MyTool.exe gives Mytool, and an all-lowercase name stays lowercase.
TEST(WindowTitle, ComesFromTheExecutablesName) {
    const struct {
        const char* executable;
        const char* title;
    } cases[] = {
        {"C:\\Program Files\\Kerbolo\\Kerbolo.exe", "Kerbolo"},
        {"D:\\tools\\MyTool.exe", "Mytool"},
        {"/usr/bin/Kerbolo", "Kerbolo"},
        {"/opt/KERBOLO.bin.x", "Kerbolo"},
        {"kerbolo", "kerbolo"},
        {"Kerbolo", "Kerbolo"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(window_rules::TitleFromExecutable(c.executable), c.title);
}

// ParseWindowCommandLine returns an exit code when the program must end after writing `out` and
// `err`, and otherwise the one file to open. Help and version end with 0 and ignore what follows.
// Unknown options end with 2 and are named one by one. After a single dash each letter is an
// option of its own, so -style is five unknown letters, and a letter of several bytes counts as
// one. A known letter such as h is left out of the list, yet it does not save the line from exit
// code 2.
TEST(WindowCommandLine, OptionsAndTheFile) {
    const std::string usage = "Usage: Kerbolo [OPTION]... [FILE]\n";
    const std::string tryHelp = "\nTry 'Kerbolo --help' for more information.\n";
    const struct {
        std::vector<std::string> arguments;
        std::optional<int> exitCode;
        std::string outStart, err, file;
    } cases[] = {
        {{"Kerbolo", "--help"}, 0, usage, "", ""},
        {{"Kerbolo", "-h", "movie.avi"}, 0, usage, "", ""},
        {{"/usr/bin/Kerbolo", "--version"}, 0, "Kerbolo " KERBOLO_VERSION "\n", "", ""},
        {{"Kerbolo", "-v"}, 0, "Kerbolo " KERBOLO_VERSION "\n", "", ""},
        {{"Kerbolo", "--bogus", "movie.avi"},
         2,
         "",
         "Kerbolo: Unknown option 'bogus'." + tryHelp,
         ""},
        {{"Kerbolo", "-x"}, 2, "", "Kerbolo: Unknown option 'x'." + tryHelp, ""},
        // A letter of more than one byte is one option, named whole.
        {{"Kerbolo", "-\xC3\xA9h"}, 2, "", "Kerbolo: Unknown option '\xC3\xA9'." + tryHelp, ""},
        {{"Kerbolo", "-\xE4\xB8\xADx"},
         2,
         "",
         "Kerbolo: Unknown options: \xE4\xB8\xAD, x." + tryHelp,
         ""},
        {{"Kerbolo", "-style", "fusion"},
         2,
         "",
         "Kerbolo: Unknown options: s, t, y, l, e." + tryHelp,
         ""},
        {{"Kerbolo", "--", "--help"}, std::nullopt, "", "", "--help"},
        {{"Kerbolo", "movie.avi", "notes.txt"},
         std::nullopt,
         "",
         "Kerbolo: notes.txt: ignored: one file at a time\n",
         "movie.avi"},
        // A name's bytes as they came, whatever the locale makes of them.
        {{"Kerbolo"}, std::nullopt, "", "", ""},
        {{"Kerbolo", "--", "-notes.txt"}, std::nullopt, "", "", "-notes.txt"},
        {{"Kerbolo", "-"}, std::nullopt, "", "", "-"},
        {{"Kerbolo", "caf\xE9.bin"}, std::nullopt, "", "", "caf\xE9.bin"},
        {{"Kerbolo", "\xB2\xE2.3h0", "--", "x\xFF"},
         std::nullopt,
         "",
         "Kerbolo: x\xFF: ignored: one file at a time\n",
         "\xB2\xE2.3h0"},
        {{"/usr/bin/Kerbolo", "a", "b", "c"},
         std::nullopt,
         "",
         "Kerbolo: b: ignored: one file at a time\nKerbolo: c: ignored: one file at a time\n",
         "a"},
    };
    // A double dash ends the options and a lone dash is a file name. Only the first file is kept;
    // each further one gets its own "ignored" line on err. Every name keeps its bytes as they
    // came.
    for (const auto& c : cases) {
        // Each trace names the first argument after the program, or "(none)".
        SCOPED_TRACE(c.arguments.size() > 1 ? c.arguments[1] : "(none)");
        const auto line = window_rules::ParseWindowCommandLine(c.arguments);
        EXPECT_EQ(line.exitCode, c.exitCode);
        // Only the start of `out` is compared, since the help runs on past the usage line; whether
        // `out` is empty must still match exactly.
        EXPECT_EQ(line.out.substr(0, c.outStart.size()), c.outStart);
        EXPECT_EQ(c.outStart.empty(), line.out.empty());
        EXPECT_EQ(line.err, c.err);
        EXPECT_EQ(line.file, c.file);
    }
}

// DocumentPath looks in the current folder first and answers with the bare name when the document
// is found there. It then tries the program's folder, then the share folder under the program's
// prefix; found nowhere, it returns the bare name. Each file written below adds a place higher in
// that order and moves the answer to it.
TEST(HelpDocuments, TheCurrentFolderFirstThenWhereTheProgramIs) {
    HereFolder here;
    const std::string program = here / "prefix/bin";
    fs::create_directories(program);
    const char separator = platform::NativeFolderSeparator();
    // Nowhere at all: the bare name, which the desktop then fails to open without a word.
    EXPECT_EQ(window_rules::DocumentPath("ReadmeEN.htm", program), "ReadmeEN.htm");
    writeFile(here / "prefix/share/kerbolo/ReadmeEN.htm", "<html></html>");
    EXPECT_EQ(window_rules::DocumentPath("ReadmeEN.htm", program),
              here / "prefix/share/kerbolo/ReadmeEN.htm");
    writeFile(program + separator + "ReadmeEN.htm", "<html></html>");
    EXPECT_EQ(window_rules::DocumentPath("ReadmeEN.htm", program),
              program + separator + "ReadmeEN.htm");
    writeFile(here / "ReadmeEN.htm", "<html></html>");
    EXPECT_EQ(window_rules::DocumentPath("ReadmeEN.htm", program), "ReadmeEN.htm");
    // Three folders are searched besides the current one, the program's own first.
    const auto folders = window_rules::InstalledDocumentFolders(program);
    ASSERT_EQ(folders.size(), 3u);
    EXPECT_EQ(folders[0], program);
}

TEST(Quantities, NumbersSizesAndTimesAsTheWindowWritesThem) {
    const auto& en = texts::English();
    const auto& cn = texts::Chinese();
    const struct {
        std::int64_t bytes;
        const char* english;
        const char* chinese;
    } sizes[] = {
        {0, "0 bytes", "0 字节"},
        {999, "999 bytes", "999 字节"},
        {1023, "1,023 bytes", "1,023 字节"},
        {1024, "1.0 kB", "1.0 kB"},
        {1536, "1.5 kB", "1.5 kB"},
        {1048575, "1,024.0 kB", "1,024.0 kB"},
        {1048576, "1.0 MB", "1.0 MB"},
        {123456789, "117.7 MB", "117.7 MB"},
        {10737418240, "10.0 GB", "10.0 GB"},
        {1152921504606846976, "1.0 EB", "1.0 EB"},
    };
    for (const auto& s : sizes) {
        EXPECT_EQ(texts::DataSize(en, s.bytes), s.english);
        EXPECT_EQ(texts::DataSize(cn, s.bytes), s.chinese);
    }
    // GroupedNumber puts a comma every three digits and keeps the minus sign in front.
    EXPECT_EQ(texts::GroupedNumber(0), "0");
    EXPECT_EQ(texts::GroupedNumber(999), "999");
    EXPECT_EQ(texts::GroupedNumber(1000), "1,000");
    EXPECT_EQ(texts::GroupedNumber(1234567), "1,234,567");
    EXPECT_EQ(texts::GroupedNumber(-1234), "-1,234");
    // Duration takes seconds. Under an hour it writes minutes and seconds; above, it writes hours
    // that never wrap into days: 90,061 s is 25 h 1 min 1 s.
    EXPECT_EQ(texts::Duration(0), "0:00");
    EXPECT_EQ(texts::Duration(61), "1:01");
    EXPECT_EQ(texts::Duration(3599), "59:59");
    EXPECT_EQ(texts::Duration(3600), "1:00:00");
    EXPECT_EQ(texts::Duration(90061), "25:01:01");
}

// DoingLine's flag chooses joining over splitting. StageLine writes a counted stage; a total of
// zero leaves only the count, and the wait ignores both numbers.
TEST(ProgressText, TheLinesOfEachPhase) {
    using window_rules::ActionProgress;
    const auto& en = texts::English();
    const auto& cn = texts::Chinese();
    EXPECT_EQ(window_rules::DoingLine(en, false, "movie.avi"), "Splitting movie.avi");
    EXPECT_EQ(window_rules::DoingLine(cn, true, "movie.avi"), "正在合并 movie.avi");
    const struct {
        const texts::TextColumn& column;
        engine::Stage stage;
        std::int64_t done, total;
        const char* shown;
    } stages[] = {
        {en, engine::Stage::RemovingWritten, 12345, 108000,
         "Removing the pieces written: 12,345 of 108,000"},
        {cn, engine::Stage::RemovingWritten, 12345, 108000,
         "正在删除已写入的分块：12,345 / 108,000"},
        {en, engine::Stage::CheckingPieces, 12345, 0, "Checking pieces: 12,345"},
        {cn, engine::Stage::CheckingPieces, 7, 0, "正在检查分块：7"},
        {en, engine::Stage::CheckingPieces, 1234567, 0, "Checking pieces: 1,234,567"},
        {en, engine::Stage::PlacingPieces, 12345, 30000,
         "Putting the pieces in place: 12,345 of 30,000"},
        {en, engine::Stage::WaitingForOther, 0, 0,
         "Waiting for another Kerbolo action in this folder..."},
        {cn, engine::Stage::WaitingForOther, 0, 12, "正在等待此文件夹中的另一个 Kerbolo 操作..."},
        {cn, engine::Stage::PlacingPieces, 12345, 30000, "正在放置分块：12,345 / 30,000"},
    };
    for (const auto& s : stages) {
        EXPECT_EQ(window_rules::StageLine(s.column, s.stage, s.done, s.total), s.shown);
        // A report counted in pieces rather than bytes shows the stage line as its amount, with no
        // rate.
        ActionProgress progress{false, s.stage, s.done, s.total};
        const auto lines = window_rules::LinesFor(s.column, "doing", progress, 1000);
        EXPECT_EQ(lines.amount, s.shown);
        EXPECT_EQ(lines.rate, "");
    }
    // Half of 4 MiB in two seconds: 1 MiB a second, two seconds left.
    const ActionProgress half{true, engine::Stage::CheckingPieces, 2 << 20, 4 << 20};
    auto lines = window_rules::LinesFor(en, "Joining movie.avi", half, 2000);
    EXPECT_EQ(lines.doing, "Joining movie.avi");
    EXPECT_EQ(lines.amount, "2.0 MB of 4.0 MB");
    EXPECT_EQ(lines.rate, "1.0 MB/s    0:02 left");
    EXPECT_EQ(lines.permille, 500);
    lines = window_rules::LinesFor(cn, "", half, 2000);
    EXPECT_EQ(lines.amount, "已完成 2.0 MB，共 4.0 MB");
    EXPECT_EQ(lines.rate, "速度 1.0 MB/秒    剩余时间 0:02");
    // Nothing moved yet: no speed to tell, and never a division by nothing.
    lines = window_rules::LinesFor(en, "", ActionProgress{true, {}, 0, 0}, 0);
    EXPECT_EQ(lines.amount, "0 bytes of 0 bytes");
    EXPECT_EQ(lines.rate, "");
    EXPECT_EQ(lines.permille, 0);
}

// A window's loop reduced to its essence: wake-ups and ticks, on the test's thread.
class LoopHost : public window_rules::ActionHost {
public:
    // Called from the worker's thread; the flag is set under the lock so the waiting loop cannot
    // miss it.
    void Wake() override {
        const std::lock_guard lock(mutex_);
        woken_ = true;
        changed_.notify_all();
    }
    // Waits up to tickMs at a time for a wake. A wake only rechecks `done`; a wait that timed out
    // calls `tick`. With leaveEarly set, it returns after the first pass with whatever done() says
    // then. Otherwise it returns true once done() holds.
    bool RunUntil(const std::function<bool()>& done, int tickMs,
                  const std::function<void()>& tick) override {
        while (!done()) {
            std::unique_lock lock(mutex_);
            const bool woken = changed_.wait_for(lock, std::chrono::milliseconds(tickMs),
                                                 [this] { return woken_; });
            // Reset so that each wake counts once.
            woken_ = false;
            lock.unlock();
            if (!woken)
                tick();
            if (leaveEarly)
                return done();
        }
        return true;
    }
    std::atomic<bool> leaveEarly{false}; // as a program that quits mid-action

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
};

// The work reports bytes ten times, each after a tenth of its length. Run blocks until the work
// ends; its two callbacks are called when the progress view opens and at each update. A 50 ms
// action ends before ProgressDelayMs and opens nothing. A 1,200 ms action opens the view no sooner
// than the delay and updates it at least twice, with `done` never going back.
TEST(ActionRunner, AShortActionOpensNoProgressViewALongOneDoesAfterHalfASecond) {
    for (const int ms : {50, 1200}) {
        SCOPED_TRACE(ms);
        LoopHost host;
        const auto began = std::chrono::steady_clock::now();
        std::int64_t openedAfter = -1, updates = 0, lastDone = -1;
        window_rules::ActionRunner runner(host, [ms](const engine::StopRequest&,
                                                     const engine::Progress& progress,
                                                     const engine::StageProgress&) {
            for (int i = 1; i <= 10; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(ms / 10));
                progress(i * 100, 1000);
            }
        });
        runner.Run({[&] {
                        openedAfter = std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - began)
                                          .count();
                    },
                    [&](const window_rules::ActionProgress& progress, std::int64_t) {
                        ++updates;
                        EXPECT_TRUE(progress.bytes);
                        EXPECT_GE(progress.done, lastDone);
                        lastDone = progress.done;
                    }});
        EXPECT_TRUE(runner.Finished());
        if (ms < window_rules::ActionRunner::ProgressDelayMs) {
            EXPECT_EQ(openedAfter, -1);
            EXPECT_EQ(updates, 0);
        } else {
            EXPECT_GE(openedAfter, window_rules::ActionRunner::ProgressDelayMs);
            EXPECT_GE(updates, 2);
            EXPECT_GT(lastDone, 0);
        }
    }
}

// An exception thrown by the work on the runner's thread comes out of Run on the calling thread.
// The last stage reported stays readable: 7 checked, counted as pieces, not bytes.
TEST(ActionRunner, WhatTheWorkLetsOutReachesTheWindowsThread) {
    LoopHost host;
    window_rules::ActionRunner runner(host, [](const engine::StopRequest&, const engine::Progress&,
                                               const engine::StageProgress& stage) {
        stage(engine::Stage::CheckingPieces, 7, 0);
        throw std::runtime_error("'12KB' is not a valid floating point value");
    });
    EXPECT_THROW(runner.Run({}), std::runtime_error);
    const auto progress = runner.Progress();
    EXPECT_FALSE(progress.bytes);
    EXPECT_EQ(progress.stage, engine::Stage::CheckingPieces);
    EXPECT_EQ(progress.done, 7);
}

// The worker blocks in a write to a pipe nobody reads; Cancel must still end it.
TEST(ActionRunner, CancelCutsABlockedWriteShort) {
#ifdef _WIN32
    // With a pipe buffer of 4,096 bytes and nobody reading, a 64 KiB write cannot finish and
    // blocks.
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
    auto blockedWrite = [writeEnd] {
        static char chunk[1 << 16];
        DWORD written = 0;
        return ::WriteFile(writeEnd, chunk, sizeof chunk, &written, nullptr) != 0;
    };
#else
    int ends[2];
    // Nobody reads ends[0], so once the pipe's buffer is full the next write blocks.
    ASSERT_EQ(::pipe(ends), 0);
    auto blockedWrite = [&ends] {
        static char chunk[1 << 16];
        return ::write(ends[1], chunk, sizeof chunk) > 0;
    };
#endif
    LoopHost host;
    bool stoppedByRequest = false;
    std::unique_ptr<window_rules::ActionRunner> runner;
    runner = std::make_unique<window_rules::ActionRunner>(host, [&](const engine::StopRequest& stop,
                                                                    const engine::Progress&,
                                                                    const engine::StageProgress&) {
        // The loop ends on a stop request or on a failed write; the check below requires that it
        // was the request.
        while (!stop.requested() && blockedWrite()) {
        }
        stoppedByRequest = stop.requested();
    });
    // The stop is asked from the callback that opens the progress view, so it comes once the
    // action has run long enough for that view to open.
    runner->Run({[&] { runner->Stop(); }, {}});
    EXPECT_TRUE(runner->Finished());
    EXPECT_TRUE(stoppedByRequest);
#ifdef _WIN32
    ::CloseHandle(readEnd);
    ::CloseHandle(writeEnd);
#else
    ::close(ends[0]);
    ::close(ends[1]);
#endif
}

// With leaveEarly set before Run, the host's loop leaves before the work is done. Run must then
// stop the work and wait for its clean-up, here 100 ms after the request, before it returns.
TEST(ActionRunner, AProgramThatQuitsMidActionStopsItAndWaitsForItsCleanUp) {
    LoopHost host;
    std::atomic<bool> cleanedUp{false};
    window_rules::ActionRunner runner(host, [&](const engine::StopRequest& stop,
                                                const engine::Progress&,
                                                const engine::StageProgress&) {
        while (!stop.requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // removing what it wrote
        cleanedUp = true;
    });
    host.leaveEarly = true;
    runner.Run({});
    EXPECT_TRUE(cleanedUp);
    EXPECT_TRUE(runner.Finished());
}

} // namespace
