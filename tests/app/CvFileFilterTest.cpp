// Design-style file filters in the form Qt's file dialogs take.
#include "platform/ui/CvFileFilter.h"

#include <gtest/gtest.h>

namespace {

TEST(TCvFileFilterTest, ConvertsEachPair)
{
    const struct {
        const char* Design;
        const char* Qt;
    } Rows[] = {
        {"Email lists (*.elst)|*.elst", "Email lists (*.elst)"},
        {"Email templates (*.etmp)|*.etmp", "Email templates (*.etmp)"},
        // "*.*" also matches names without a dot here.
        {"All Files (*.*)|*.*", "All Files (*)"},
        {"Texts|*.txt;*.csv|All|*.*", "Texts (*.txt *.csv);;All (*)"},
        {"", ""},
    };
    for (const auto& Row : Rows)
        EXPECT_EQ(CvQtFileFilter(QString::fromLatin1(Row.Design)).toStdString(), Row.Qt)
            << Row.Design;
}

} // namespace
