// MailJob: name=value lines with case-insensitive names, where empty means absent.
#include "mailing/job/MailJob.h"

#include <gtest/gtest.h>

namespace {

TEST(TMailJobTest, ValuesFollowTheLineRules)
{
    TMailJob Job;
    Job.SetValue("sender", "a@x");
    Job.SetValue("subject", "x = y = z");
    Job.SetValue("SENDER", "b@x"); // replaces, keeps the line's place
    EXPECT_EQ(Job.Lines(), QStringList({"SENDER=b@x", "subject=x = y = z"}));
    EXPECT_EQ(Job.Value("Subject"), "x = y = z");
    EXPECT_EQ(Job.Value("to"), "");
    Job.SetValue("subject", "");
    EXPECT_EQ(Job.Lines(), QStringList({"SENDER=b@x"})) << "empty removes the line";
    Job.SetValue("send", "partial");
    EXPECT_EQ(Job.Value("sender"), "b@x") << "a name is the whole text before \"=\"";
    EXPECT_EQ(Job.Value("send"), "partial");
}

TEST(TMailJobTest, AttachmentsStopAtTheFirstEmptyNumber)
{
    TMailJob Job;
    Job.SetValue("attachment0", "/a");
    Job.SetValue("Attachment1", "/b");
    Job.SetValue("attachment3", "/d");
    EXPECT_EQ(Job.Attachments(), QStringList({"/a", "/b"}));
}

} // namespace
