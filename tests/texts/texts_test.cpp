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

} // namespace
