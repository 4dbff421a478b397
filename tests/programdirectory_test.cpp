/*
 * Checks three small helpers of the model by value: the trailing slash on directory paths, the
 * numbered German texts, and messages shown without a window. The program directory is shared
 * state, so the first test saves it and puts it back.
 */
#include "MessageRecorder.h"
#include "model/Message.h"
#include "model/ProgramDirectory.h"
#include "model/StringTable.h"

#include <gtest/gtest.h>

TEST(ProgramDirectory, TrailingSlash) {
    EXPECT_EQ(DirectoryOfProgram("/Prog"), "/");
    EXPECT_EQ(DirectoryOfProgram("/Programs/Ticker/tickora"), "/Programs/Ticker/");
    const QString old = ProgramDirectory();
    // Two trailing slashes shrink to one, while the root "/" stays as it is.
    SetProgramDirectory("/tmp/x//");
    EXPECT_EQ(ProgramDirectory(), "/tmp/x/");
    SetProgramDirectory("/");
    EXPECT_EQ(ProgramDirectory(), "/");
    SetProgramDirectory(old);
}

TEST(StringTable, TextsByNumber) {
    EXPECT_EQ(LoadText(104), QString::fromUtf8("Der Server %s lieferte folgenden Error Code : %d"));
    EXPECT_EQ(LoadText(105), QString::fromUtf8("Windows Internet Fehler :\n "));
    EXPECT_EQ(LoadText(116), QString::fromUtf8("Update läuft...."));
    EXPECT_EQ(LoadText(112), QString::fromUtf8("Alle Einträge löschen?"));
    EXPECT_EQ(LoadText(32774), "Startet Update");
    EXPECT_TRUE(LoadText(1).isEmpty());
    for (int id : {103, 104, 105, 106, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 32773, 32774})
        EXPECT_FALSE(LoadText(id).isEmpty()) << id;
}

TEST(Message, HandlerAndHeadlessLine) {
    EXPECT_EQ(MessageLine("a\nb\\c"), "message: a\\nb\\\\c");
    MessageRecorder recorder;
    recorder.Answer(MessageResult::Yes);
    EXPECT_EQ(ShowMessage("Frage", MessageIcon::Question, MessageButtons::YesNo), MessageResult::Yes);
    // The single prepared answer, Yes, went to the first question, so this one gets No. The
    // recorder keeps both texts in order.
    EXPECT_EQ(ShowMessage("Noch eine", MessageIcon::Question, MessageButtons::YesNo), MessageResult::No);
    EXPECT_EQ(recorder.Texts(), QStringList({"Frage", "Noch eine"}));
}
