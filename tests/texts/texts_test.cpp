#include "texts/message.h"
#include "texts/outcome_messages.h"
#include "texts/texts.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <iconv.h>
#include <string>
#include <vector>

namespace {

// Every field of a column is a text pointer; this views them as a list.
std::vector<const char*> fieldsOf(const texts::TextColumn& column) {
    const auto* first = reinterpret_cast<const char* const*>(&column);
    return {first, first + sizeof(texts::TextColumn) / sizeof(const char*)};
}

bool representableInGb2312(const std::string& utf8) {
    iconv_t convert = ::iconv_open("GB2312", "UTF-8");
    EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
    std::string in = utf8;
    std::string out(in.size() * 2 + 4, '\0');
    char* inPtr = in.data();
    char* outPtr = out.data();
    size_t inLeft = in.size(), outLeft = out.size();
    const size_t result = ::iconv(convert, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(convert);
    return result != static_cast<size_t>(-1) && inLeft == 0;
}

TEST(Texts, EveryChineseTextIsGb2312AndNoFieldIsEmpty) {
    for (const char* text : fieldsOf(texts::Chinese())) {
        ASSERT_NE(text, nullptr);
        EXPECT_NE(std::string(text), "");
        EXPECT_TRUE(representableInGb2312(text)) << text;
    }
    for (const char* text : fieldsOf(texts::English())) {
        ASSERT_NE(text, nullptr);
        EXPECT_NE(std::string(text), "");
        for (const char c : std::string(text))
            EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << text;
    }
}

TEST(Texts, ColumnsDifferWhereTheyShould) {
    const auto& en = texts::English();
    const auto& cn = texts::Chinese();
    EXPECT_STREQ(en.MsgSplitDone, en.MsgJoinDone);
    EXPECT_STRNE(cn.MsgSplitDone, cn.MsgJoinDone);
    EXPECT_STREQ(en.SpeedButton1Hint, en.SpeedButton3Hint);
    EXPECT_STRNE(cn.SpeedButton1Hint, cn.SpeedButton3Hint);
    EXPECT_STREQ(en.LangCode, "EN");
    EXPECT_STREQ(cn.LangCode, "CN");
    EXPECT_STREQ(cn.FirstPieceFilter, "合并的文件(*.3h0)|*.3h0");
}

TEST(OutcomeMessages, RefusalsNeverReadAsSuccess) {
    for (const auto* column : {&texts::English(), &texts::Chinese()}) {
        for (int o = 0; o < static_cast<int>(engine::SplitOutcome::SplitDone); ++o)
            EXPECT_STRNE(texts::MessageFor(*column, static_cast<engine::SplitOutcome>(o)),
                         column->MsgSplitDone);
        for (int o = 0; o < static_cast<int>(engine::JoinOutcome::JoinDone); ++o)
            EXPECT_STRNE(texts::MessageFor(*column, static_cast<engine::JoinOutcome>(o)),
                         column->MsgJoinDone);
        EXPECT_EQ(texts::MessageFor(*column, engine::SplitOutcome::SplitDone),
                  column->MsgSplitDone);
        EXPECT_EQ(texts::MessageFor(*column, engine::JoinOutcome::JoinDone), column->MsgJoinDone);
    }
}

// A join of other tools' volumes succeeds with what verify says of a set without a record.
TEST(OutcomeMessages, AJoinOfVolumesSaysOnlyTheirSizesWereChecked) {
    for (const auto* column : {&texts::English(), &texts::Chinese()}) {
        engine::JoinReport report;
        report.firstPiece = "p.tar.00";
        EXPECT_EQ(texts::MessageFor(*column, report), column->MsgJoinDone) << "a set of ours";
        report.otherToolsVolumes = true;
        const std::string message = texts::MessageFor(*column, report);
        const std::string done = column->MsgJoinDone;
        EXPECT_EQ(message.substr(0, done.size() + 1), done + " ") << message;
        std::string verified = texts::FillIn(column->MsgNoRecord, {"p.tar.00"});
        verified.erase(verified.size() - (column == &texts::English() ? 1 : 3)); // "." or "。"
        EXPECT_NE(message.find(verified), std::string::npos) << message;
    }
}

// One model for every front end: each renders the table's text and the names its own way.
TEST(OutcomeMessages, EachFrontEndRendersTheSameMessageItsOwnWay) {
    engine::JoinReport report;
    report.outcome = engine::JoinOutcome::JoinSetDamaged;
    report.piece = "a\nb.3h2";
    report.pieceBytes = 10;
    report.expectedBytes = 2048;
    const texts::Message message = texts::MessageOf(texts::English(), report);
    ASSERT_EQ(message.arguments.size(), 3u);
    EXPECT_TRUE(message.arguments[0].name);
    EXPECT_FALSE(message.arguments[1].name);
    // A terminal: the text in its character set (here marked), names quoted; counts as they are.
    const auto upper = [](const std::string& text) {
        std::string marked;
        for (const char c : text)
            marked += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        return marked;
    };
    const auto quoted = [](const std::string& name) { return "<" + name + ">"; };
    EXPECT_EQ(texts::Render(message, upper, quoted),
              "PIECE <a\nb.3h2> HAS 10 BYTES, BUT 2048 WERE EXPECTED: THE SET IS DAMAGED.");
    EXPECT_EQ(texts::Plain(message),
              "Piece a\nb.3h2 has 10 bytes, but 2048 were expected: the set is damaged.");
    EXPECT_EQ(texts::MessageFor(texts::English(), report), texts::Plain(message));
    // A pattern that names an argument it is not given keeps its marker; %% stays as it is.
    EXPECT_EQ(texts::Plain({"%1 and %3, 100%", {{"x", true}}}), "x and %3, 100%");
    // The name refusal, one for the window and the command line.
    const texts::Message refusal = texts::RefusalOfName(
        texts::Chinese(), texts::NameRefusal::NotInCodeSet, "\xE4\xB8\xAD.avi", "CP1252");
    EXPECT_EQ(refusal.pattern, texts::Chinese().MsgNameNotInCodeSet);
    EXPECT_NE(texts::Render(refusal, upper, quoted).find("<\xE4\xB8\xAD.avi>"), std::string::npos);
    EXPECT_NE(texts::Plain(refusal).find("CP1252"), std::string::npos);
}

} // namespace

namespace {

// A split held off by another's unfinished placement names the set, the folder and, where it is
// another user's, that user; the user's own folder that cannot be opened is said to be so.
TEST(OutcomeMessages, AnUnfinishedSplitElsewhereNamesItsFolderAndOwner) {
    engine::SplitReport report;
    report.outcome = engine::SplitOutcome::UnfinishedSplitElsewhere;
    report.piece = "movie.avi";
    report.asideFolder = ".kerbolo-0123456789abcdef-01234567";
    const struct {
        const texts::TextColumn& column;
        const char* holder;
        std::string expected;
    } cases[] = {
        {texts::English(), "nobody",
         "An unfinished split of movie.avi left the folder .kerbolo-0123456789abcdef-01234567 "
         "beside it, which belongs to the user nobody; the earlier pieces it holds may wait for "
         "these names, so nothing was written. Once nobody has split, joined or verified "
         "movie.avi again, split it again."},
        {texts::English(), "",
         "An unfinished split of movie.avi left the folder .kerbolo-0123456789abcdef-01234567 "
         "beside it, which cannot be opened now; the earlier pieces it holds may wait for these "
         "names, so nothing was written. Split it again once the folder can be opened."},
        {texts::Chinese(), "nobody",
         "movie.avi 的一次未完成的分割在旁边留下了文件夹 .kerbolo-0123456789abcdef-01234567，"
         "它属于用户 nobody；其中原有的分块可能还要放回这些名称，因此没有写入任何内容。请在 "
         "nobody 再次分割、合并或校验 movie.avi 之后重新分割。"},
    };
    for (const auto& one : cases) {
        report.holder = one.holder;
        EXPECT_EQ(texts::MessageFor(one.column, report), one.expected);
    }
}

} // namespace

namespace {

// A piece that cannot be written: the table's text as it is, then the reason where one is known,
// in the front end's own text as the rest of the message is.
TEST(OutcomeMessages, AFailedWriteKeepsTheTablesTextAndAddsTheReason) {
    using platform::WriteFailure;
    engine::SplitReport report;
    report.outcome = engine::SplitOutcome::SplitWriteError;
    const auto& en = texts::English();
    EXPECT_EQ(texts::MessageFor(en, report), "Cannot write a piece file!");
    const struct {
        WriteFailure failure;
        std::int64_t needed, free;
        std::string reason;
    } cases[] = {
        {WriteFailure::NoSpace, 1'500'000, 593'920,
         "There is not enough space: the pieces need 1,500,000 bytes, and 593,920 bytes are free "
         "there."},
        {WriteFailure::NoSpace, 1'500'000, -1, en.MsgWriteFull},
        {WriteFailure::NoSpace, 5000, 2'000'000, en.MsgWriteFull},
        {WriteFailure::ReadOnly, 0, -1, en.MsgWriteReadOnly},
        {WriteFailure::NameTooLong, 0, -1, en.MsgWriteNameTooLong},
        {WriteFailure::NoPermission, 0, -1, en.MsgWriteNoPermission},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        report.writeFailure = c.failure;
        report.neededBytes = c.needed;
        report.freeBytes = c.free;
        EXPECT_EQ(texts::MessageFor(en, report), "Cannot write a piece file! " + c.reason);
        const auto marked = [](const std::string& text) { return "[" + text + "]"; };
        const std::string rendered = texts::Render(texts::MessageOf(en, report), marked, marked);
        EXPECT_EQ(rendered.substr(0, 28), "[Cannot write a piece file!]") << rendered;
        EXPECT_NE(rendered.find("[ ][" + c.reason.substr(0, 20)), std::string::npos) << rendered;
    }
}

} // namespace
