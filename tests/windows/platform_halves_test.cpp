// The Windows halves of the names' text and of interrupting a worker's blocking call.

#include "platform/name_text.h"
#include "platform/worker_interrupt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <windows.h>

namespace {

class NameTextTest : public ::testing::Test {
protected:
    ~NameTextTest() override { platform::SetNameCodeSet(before_); }

private:
    std::string before_ = platform::NameCodeSet();
};

TEST_F(NameTextTest, NamesAreUtf8WhateverTheAnsiCodePage) {
    EXPECT_EQ(platform::NameCodeSet(), "UTF-8");
    // 家庭录像.mp4, Łódź, an emoji, a combining mark: every one a name as it is.
    for (const std::string name :
         {"\xE5\xAE\xB6\xE5\xBA\xAD\xE5\xBD\x95\xE5\x83\x8F.mp4", "\xC5\x81\xC3\xB3\x64\xC5\xBA",
          "\xF0\x9F\x8E\xAC", "Cafe\xCC\x81"}) {
        EXPECT_TRUE(platform::NameIsText(name));
        EXPECT_EQ(platform::NameToUtf8(name), name);
        EXPECT_EQ(platform::NameFromUtf8(name), name);
    }
    // Bytes that are no UTF-8 are shown as U+FFFD each, a whole character beside them kept.
    EXPECT_FALSE(platform::NameIsText("a\xFF\xE4\xB8\xAD"));
    EXPECT_EQ(platform::NameToUtf8("a\xFF\xE4\xB8\xAD"), "a\xEF\xBF\xBD\xE4\xB8\xAD");
    EXPECT_EQ(platform::NameFromUtf8("\xFF"), std::nullopt);
}

// A code page a test sets still converts as before (the seam the Linux tests share).
TEST_F(NameTextTest, NamesOfAnotherCodePageAreBytesOfItShownAsText) {
    const struct {
        const char* codePage;
        std::string bytes;
        std::string shown; // UTF-8; U+FFFD for each byte that is no character
        bool text;
    } cases[] = {
        {"CP1252", "caf\xE9.avi", "caf\xC3\xA9.avi", true},
        {"CP936", "\xD6\xD0\xCE\xC4.avi", "\xE4\xB8\xAD\xE6\x96\x87.avi", true},
        // A lead byte with nothing after it, then a whole character.
        {"CP936", "a\x81", "a\xEF\xBF\xBD", false},
        {"CP936", "\xFF\xD6\xD0", "\xEF\xBF\xBD\xE4\xB8\xAD", false},
        {"CP1252", "", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + ": " + c.bytes);
        platform::SetNameCodeSet(c.codePage);
        EXPECT_EQ(platform::NameCodeSet(), c.codePage);
        EXPECT_EQ(platform::NameToUtf8(c.bytes), c.shown);
        EXPECT_EQ(platform::NameIsText(c.bytes), c.text);
        if (c.text) {
            EXPECT_EQ(platform::NameFromUtf8(c.shown), c.bytes);
        }
    }
    platform::SetNameCodeSet("CP1252");
    EXPECT_EQ(platform::NameFromUtf8("\xE4\xB8\xAD.avi"), std::nullopt); // 中
    // Never a best fit: "ā" is not "a", a name another file may have.
    EXPECT_EQ(platform::NameFromUtf8("\xC4\x81.avi"), std::nullopt);
}

TEST(WorkerInterrupt, CutsABlockedWriteToAFullPipeShort) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(::CreatePipe(&readEnd, &writeEnd, nullptr, 4096));
    platform::WorkerInterrupt interrupt;
    std::atomic<bool> entered{false}, ended{false};
    DWORD error = 0;
    std::thread worker([&] {
        interrupt.Enter();
        entered = true;
        // Nobody reads: the write waits until it is cut short.
        static char chunk[1 << 16];
        DWORD written = 0;
        while (::WriteFile(writeEnd, chunk, sizeof chunk, &written, nullptr))
            ;
        error = ::GetLastError();
        interrupt.Leave();
        ended = true;
    });
    while (!entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // As a caller that waits does: again until the worker has left its call.
    for (int tries = 0; tries < 200 && !ended; ++tries) {
        interrupt.Interrupt();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!ended) {
        ::CloseHandle(readEnd); // lets the worker go, whatever happens
        worker.join();
        FAIL() << "the write was not interrupted";
    }
    worker.join();
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    ::CloseHandle(readEnd);
    ::CloseHandle(writeEnd);
    interrupt.Interrupt(); // outside Enter and Leave: nothing to reach, nothing happens
}

} // namespace
